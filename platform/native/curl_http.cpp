// CurlHttpClient: one easy handle per request inside one multi handle.
// Sections: transfer record, option set-up, the poll loop.
// Hazards handled here: a curl message must be read before its handle leaves
// the multi handle; callbacks may start new requests, so finished transfers
// are taken out first and their callbacks run afterwards.
#include "platform/native/curl_http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "engine/core/log.h"

namespace gm {

// ---- transfer record ------------------------------------------------------

namespace {

struct Transfer {
  using Callback = HttpClient::Callback;

  std::string method;
  std::string url;
  Callback callback;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  size_t maxBodyBytes = 0;
  bool bodyTooLarge = false;
  CURLcode result = CURLE_OK;
  std::string startError;  // set when the transfer never got going
  char errorBuffer[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }
};

}  // namespace

struct CurlHttpClient::State {
  CURLM* multi = nullptr;
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> running;
  std::vector<std::unique_ptr<Transfer>> failedToStart;
  size_t undelivered = 0;  // taken by the running poll, callback not reached yet

  void start(std::unique_ptr<Transfer> transfer, const CurlHttpOptions& options);

  ~State() {
    for (auto& [easy, transfer] : running) curl_multi_remove_handle(multi, easy);
    running.clear();
    if (multi) curl_multi_cleanup(multi);
  }
};

namespace {

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) Log::error("libcurl could not be initialised");
  });
}

size_t appendBody(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (transfer.body.size() + bytes > transfer.maxBodyBytes) {
    transfer.bodyTooLarge = true;
    return 0;  // anything but `bytes` aborts the transfer
  }
  transfer.body.append(data, bytes);
  return bytes;
}

// Redirects may only stay on the scheme the request started with, so an http
// answer can never send us to file:// or anywhere else.
const char* redirectSchemeOf(const std::string& url) {
  std::string prefix = url.substr(0, url.find("://"));
  std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return prefix == "https" ? "https" : "http";
}

// Loopback never goes through a proxy (the local ad server, the tests); the
// user's own exceptions still apply.
std::string noProxyList() {
  std::string list = "localhost,127.0.0.1,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (const char* extra = std::getenv(name); extra && *extra) {
      list += ',';
      list += extra;
      break;
    }
  }
  return list;
}

void requirePositive(std::chrono::milliseconds timeout, const char* what) {
  if (timeout.count() <= 0)
    throw std::invalid_argument(std::string("CurlHttpClient: the ") + what + " must be positive, got " +
                                std::to_string(timeout.count()) + " ms");
}

}  // namespace

// ---- set-up ---------------------------------------------------------------

CurlHttpClient::CurlHttpClient(CurlHttpOptions options) : options_(options), state_(std::make_unique<State>()) {
  requirePositive(options_.connectTimeout, "connect timeout");
  requirePositive(options_.totalTimeout, "total timeout");
  initCurlOnce();
  state_->multi = curl_multi_init();
  if (!state_->multi) throw std::runtime_error("CurlHttpClient: curl_multi_init failed");
}

CurlHttpClient::~CurlHttpClient() = default;

void CurlHttpClient::setConnectTimeout(std::chrono::milliseconds timeout) {
  requirePositive(timeout, "connect timeout");
  options_.connectTimeout = timeout;
}

void CurlHttpClient::setTotalTimeout(std::chrono::milliseconds timeout) {
  requirePositive(timeout, "total timeout");
  options_.totalTimeout = timeout;
}

void CurlHttpClient::setMaxBodyBytes(size_t bytes) { options_.maxBodyBytes = bytes; }

void CurlHttpClient::get(std::string url, Callback callback) {
  auto transfer = std::make_unique<Transfer>();
  transfer->method = "GET";
  transfer->url = std::move(url);
  transfer->callback = std::move(callback);
  transfer->easy = curl_easy_init();
  state_->start(std::move(transfer), options_);
}

void CurlHttpClient::postForm(std::string url, FormFields fields, Callback callback) {
  auto transfer = std::make_unique<Transfer>();
  transfer->method = "POST";
  transfer->url = std::move(url);
  transfer->callback = std::move(callback);
  transfer->easy = curl_easy_init();
  if (transfer->easy) {
    const std::string form = urlEncodeForm(fields);
    // COPYPOSTFIELDS makes curl keep its own copy; the size goes first so it is used.
    curl_easy_setopt(transfer->easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
    curl_easy_setopt(transfer->easy, CURLOPT_COPYPOSTFIELDS, form.c_str());
    transfer->headers = curl_slist_append(transfer->headers, "Content-Type: application/x-www-form-urlencoded");
    // No "Expect: 100-continue" round trip: it stalls on servers that ignore it.
    transfer->headers = curl_slist_append(transfer->headers, "Expect:");
  }
  state_->start(std::move(transfer), options_);
}

void CurlHttpClient::State::start(std::unique_ptr<Transfer> transfer, const CurlHttpOptions& options) {
  CURL* easy = transfer->easy;
  if (!easy) {
    transfer->startError = transfer->method + " " + transfer->url + ": libcurl could not create a transfer";
    failedToStart.push_back(std::move(transfer));
    return;
  }
  static const std::string noProxy = noProxyList();
  transfer->maxBodyBytes = options.maxBodyBytes;
  curl_easy_setopt(easy, CURLOPT_URL, transfer->url.c_str());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout.count()));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // we are not the only thread; no alarm() timeouts
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, redirectSchemeOf(transfer->url));
  curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "GlenmarrowDash/1");
  if (transfer->headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);

  if (CURLMcode added = curl_multi_add_handle(multi, easy); added != CURLM_OK) {
    transfer->startError = transfer->method + " " + transfer->url + ": " + curl_multi_strerror(added);
    failedToStart.push_back(std::move(transfer));
    return;
  }
  running.emplace(easy, std::move(transfer));
}

size_t CurlHttpClient::pending() const {
  return state_->running.size() + state_->failedToStart.size() + state_->undelivered;
}

// ---- the poll loop --------------------------------------------------------

namespace {

HttpResponse responseOf(const Transfer& t) {
  HttpResponse response;
  if (!t.startError.empty()) {
    response.error = t.startError;
  } else if (t.bodyTooLarge || t.result == CURLE_FILESIZE_EXCEEDED) {
    response.error = t.method + " " + t.url + ": the answer is larger than the limit of " +
                     std::to_string(t.maxBodyBytes) + " bytes";
  } else if (t.result != CURLE_OK) {
    response.error = t.method + " " + t.url + ": " + (t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(t.result));
  } else {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    response.body = t.body;
  }
  return response;
}

}  // namespace

void CurlHttpClient::poll() {
  auto& s = *state_;
  // Nothing added, nothing to finish or deliver: most frames of a run. (Idle
  // kept-alive connections are then left for curl to check on their next use.)
  if (s.running.empty() && s.failedToStart.empty()) return;
  int stillRunning = 0;
  if (CURLMcode performed = curl_multi_perform(s.multi, &stillRunning); performed != CURLM_OK)
    Log::error(std::string("HTTP: curl_multi_perform failed: ") + curl_multi_strerror(performed));

  std::vector<std::unique_ptr<Transfer>> finished = std::move(s.failedToStart);
  s.failedToStart.clear();
  int queuedMessages = 0;
  while (CURLMsg* message = curl_multi_info_read(s.multi, &queuedMessages)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    const CURLcode result = message->data.result;  // the message dies with the handle's removal
    auto it = s.running.find(easy);
    if (it == s.running.end()) continue;
    curl_multi_remove_handle(s.multi, easy);
    it->second->result = result;
    finished.push_back(std::move(it->second));
    s.running.erase(it);
  }

  s.undelivered = finished.size();
  for (const auto& transfer : finished) {
    --s.undelivered;
    deliverHttpResponse(transfer->callback, responseOf(*transfer), transfer->method, transfer->url);
  }
}

}  // namespace gm
