// The browser's HTTP client: Emscripten's fetch, whose answers arrive from
// the browser's event loop between frames. They wait in a queue until poll(),
// so scripts see them at a frame boundary on the game thread, as on desktop.
// The browser itself keeps the rules of the web: another origin answers only
// with the CORS headers that allow this page, and its redirects.
#pragma once
#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "engine/net/http_client.h"

namespace gm {

class FetchHttpClient final : public HttpClient {
 public:
  static constexpr unsigned long kTimeoutMs = 30'000;
  // A longer answer is refused; the configuration server's answers are a few bytes.
  static constexpr size_t kMaxBodyBytes = 1 << 20;

  FetchHttpClient();
  // Transfers still running finish in the browser, but their callbacks never run.
  ~FetchHttpClient() override;
  FetchHttpClient(const FetchHttpClient&) = delete;
  FetchHttpClient& operator=(const FetchHttpClient&) = delete;

  void get(std::string url, Callback callback) override;
  void postForm(std::string url, FormFields fields, Callback callback) override;
  void poll() override;
  size_t pending() const override { return inFlight_ + finished_.size(); }

  struct Transfer;  // one request, owned by the browser until it finishes

 private:
  void start(const char* method, std::string url, std::string body, Callback callback);
  friend struct Transfer;
  struct Finished {
    std::string method, url;
    HttpResponse response;
    Callback callback;
  };
  std::shared_ptr<bool> alive_;
  size_t inFlight_ = 0;
  std::deque<Finished> finished_;
};

}  // namespace gm
