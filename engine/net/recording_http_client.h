// An HTTP client for tests and headless runs: it records every request and
// answers from a table scripted per url, never touching the network. Answers
// arrive on a later poll (one by default), exactly as the real client's do, so
// scripts cannot come to rely on synchronous answers here.
#pragma once
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "engine/net/http_client.h"

namespace gm {

struct RecordedRequest {
  std::string method;  // "GET" or "POST"
  std::string url;
  FormFields fields;   // empty for GET
};

class RecordingHttpClient final : public HttpClient {
 public:
  // Scripts the answers for a url (exact match, query included, any method).
  // Successive requests take successive answers; the last one keeps repeating.
  void respond(const std::string& url, HttpResponse response);
  void respond(const std::string& url, int status, std::string body);
  void fail(const std::string& url, std::string error);
  // The answer to a url with no script; by default an error naming the request.
  void setFallback(HttpResponse response);
  // How many polls after the request its answer arrives (at least 1).
  void setLatency(int polls);

  const std::vector<RecordedRequest>& requests() const { return requests_; }
  void clearRequests() { requests_.clear(); }

  void get(std::string url, Callback callback) override;
  void postForm(std::string url, FormFields fields, Callback callback) override;
  void poll() override;
  size_t pending() const override { return queued_.size() + undelivered_; }

 private:
  struct Queued {
    std::string method;
    std::string url;
    HttpResponse response;
    Callback callback;
    int pollsLeft;
  };

  void enqueue(RecordedRequest request, Callback callback);
  HttpResponse answerFor(const RecordedRequest& request);

  std::map<std::string, std::deque<HttpResponse>> script_;
  std::optional<HttpResponse> fallback_;
  int latency_ = 1;
  std::vector<RecordedRequest> requests_;
  std::vector<Queued> queued_;
  size_t undelivered_ = 0;  // taken by the running poll, callback not reached yet
};

}  // namespace gm
