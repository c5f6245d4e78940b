#include "engine/net/null_http_client.h"

namespace gm {

void NullHttpClient::get(std::string url, Callback callback) {
  queued_.push_back({"GET", std::move(url), std::move(callback)});
}

void NullHttpClient::postForm(std::string url, FormFields, Callback callback) {
  queued_.push_back({"POST", std::move(url), std::move(callback)});
}

void NullHttpClient::poll() {
  // Requests made by these callbacks wait for the next poll, as they would on a real network.
  auto due = std::move(queued_);
  queued_.clear();
  HttpResponse response;
  response.error = kDisabledError;
  undelivered_ = due.size();
  for (const auto& request : due) {
    --undelivered_;
    deliverHttpResponse(request.callback, response, request.method, request.url);
  }
}

}  // namespace gm
