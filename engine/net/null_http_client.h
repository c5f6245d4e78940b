// The HTTP client of a front end whose network is switched off. Nothing leaves
// the machine; every request fails on the next poll with "network disabled",
// so scripts take their ordinary offline path instead of waiting forever.
#pragma once
#include <vector>

#include "engine/net/http_client.h"

namespace gm {

class NullHttpClient final : public HttpClient {
 public:
  static constexpr const char* kDisabledError = "network disabled";

  void get(std::string url, Callback callback) override;
  void postForm(std::string url, FormFields fields, Callback callback) override;
  void poll() override;
  size_t pending() const override { return queued_.size() + undelivered_; }

 private:
  struct Request {
    const char* method;
    std::string url;
    Callback callback;
  };
  std::vector<Request> queued_;
  size_t undelivered_ = 0;  // taken by the running poll, callback not reached yet
};

}  // namespace gm
