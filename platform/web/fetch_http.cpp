/*
 * Runs GET and form POST requests through the browser and hands each answer to its callback from
 * poll(). Both kinds go through start(), which allocates a Transfer and gives it to the browser as
 * userData. When the request ends, Transfer::done queues the outcome in finished_ and deletes the
 * Transfer.
 */
#include "platform/web/fetch_http.h"

#include <cstring>

#include <emscripten/fetch.h>

namespace gm {

struct FetchHttpClient::Transfer {
  FetchHttpClient* client;
  std::shared_ptr<bool> alive;  // false once the client is gone
  std::string method, url, body;
  Callback callback;

  static void done(emscripten_fetch_t* fetch) {
    auto* t = static_cast<Transfer*>(fetch->userData);
    // The client may be destroyed while the request runs, so this shared flag is checked before
    // the client pointer is touched. The fetch and the Transfer are freed either way.
    if (*t->alive) {
      HttpResponse r;
      r.status = fetch->status;
      if (fetch->status == 0) {
        // The browser tells a page no more than this: refused, unreachable, timed
        // out or blocked by CORS all look the same from here.
        r.error = "no answer (the server is unreachable, or its answer is not allowed for this page)";
      } else if (fetch->numBytes > kMaxBodyBytes) {
        // Status 0 makes an oversized answer look like a failed request; exactly 1,048,576 bytes
        // still pass.
        r.status = 0;
        r.error = "the answer is longer than " + std::to_string(kMaxBodyBytes) + " bytes";
      } else {
        r.body.assign(fetch->data, size_t(fetch->numBytes));
      }
      --t->client->inFlight_;
      t->client->finished_.push_back({t->method, t->url, std::move(r), std::move(t->callback)});
    }
    emscripten_fetch_close(fetch);
    delete t;
  }
};

FetchHttpClient::FetchHttpClient() : alive_(std::make_shared<bool>(true)) {}

FetchHttpClient::~FetchHttpClient() { *alive_ = false; }

void FetchHttpClient::get(std::string url, Callback callback) { start("GET", std::move(url), {}, std::move(callback)); }

void FetchHttpClient::postForm(std::string url, FormFields fields, Callback callback) {
  start("POST", std::move(url), urlEncodeForm(fields), std::move(callback));
}

void FetchHttpClient::start(const char* method, std::string url, std::string body, Callback callback) {
  auto* t = new Transfer{this, alive_, method, std::move(url), std::move(body), std::move(callback)};
  static const char* const kFormHeaders[] = {"Content-Type", "application/x-www-form-urlencoded", nullptr};
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strncpy(attr.requestMethod, method, sizeof attr.requestMethod - 1);
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.timeoutMSecs = kTimeoutMs;
  attr.userData = t;
  attr.onsuccess = &Transfer::done;
  attr.onerror = &Transfer::done;
  if (t->method == "POST") {
    attr.requestHeaders = kFormHeaders;
    // The request keeps pointing at this body, which is why it lives in the Transfer until done()
    // deletes it.
    attr.requestData = t->body.data();
    attr.requestDataSize = t->body.size();
  }
  // Counted before the request starts, so the decrement in done() cannot come first and wrap the
  // unsigned count.
  ++inFlight_;
  emscripten_fetch(&attr, t->url.c_str());
}

void FetchHttpClient::poll() {
  // Callbacks may start new requests; those wait for the next poll.
  size_t n = finished_.size();
  for (size_t i = 0; i < n; ++i) {
    Finished f = std::move(finished_.front());
    finished_.pop_front();
    deliverHttpResponse(f.callback, f.response, f.method, f.url);
  }
}

}  // namespace gm
