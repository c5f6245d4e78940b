// The native HTTP client: libcurl's multi interface, driven from the frame loop.
// get/postForm only add a transfer; poll() advances every transfer without
// waiting and runs the callbacks of those that finished, on the calling (game)
// thread. Use it from that one thread only.
#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "engine/net/http_client.h"

namespace gm {

struct CurlHttpOptions {
  std::chrono::milliseconds connectTimeout{10'000};
  std::chrono::milliseconds totalTimeout{30'000};
  // A longer answer fails the transfer; the configuration server's answers are a few bytes.
  size_t maxBodyBytes = 1 << 20;
};

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(CurlHttpOptions options = {});
  // Abandons the transfers still running; their callbacks never run.
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  // These apply to requests made afterwards.
  void setConnectTimeout(std::chrono::milliseconds timeout);
  void setTotalTimeout(std::chrono::milliseconds timeout);
  void setMaxBodyBytes(size_t bytes);
  const CurlHttpOptions& options() const { return options_; }

  void get(std::string url, Callback callback) override;
  void postForm(std::string url, FormFields fields, Callback callback) override;
  void poll() override;
  size_t pending() const override;

 private:
  struct State;

  CurlHttpOptions options_;
  std::unique_ptr<State> state_;
};

}  // namespace gm
