/*
 * Plays the network from a script: respond() and fail() queue answers per url, and get() and
 * postForm() log the request and pair it with its answer at once. That pair then waits in queued_
 * until poll() has counted down its latency and hands it to the callback. Answers must therefore
 * be scripted before the request that is to receive them.
 */
#include "engine/net/recording_http_client.h"

#include <stdexcept>

namespace gm {

void RecordingHttpClient::respond(const std::string& url, HttpResponse response) {
  script_[url].push_back(std::move(response));
}

void RecordingHttpClient::respond(const std::string& url, int status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.body = std::move(body);
  respond(url, std::move(response));
}

void RecordingHttpClient::fail(const std::string& url, std::string error) {
  // A failed transfer carries its reason in the error text, so a blank one is refused before
  // anything is scripted.
  if (error.empty()) throw std::invalid_argument("RecordingHttpClient::fail(" + url + "): the error text is empty");
  HttpResponse response;
  response.error = std::move(error);
  respond(url, std::move(response));
}

void RecordingHttpClient::setFallback(HttpResponse response) { fallback_ = std::move(response); }

void RecordingHttpClient::setLatency(int polls) {
  if (polls < 1)
    throw std::invalid_argument("RecordingHttpClient::setLatency(" + std::to_string(polls) +
                                "): answers arrive one poll after the request at the earliest");
  latency_ = polls;
}

void RecordingHttpClient::get(std::string url, Callback callback) {
  enqueue({"GET", std::move(url), {}}, std::move(callback));
}

void RecordingHttpClient::postForm(std::string url, FormFields fields, Callback callback) {
  enqueue({"POST", std::move(url), std::move(fields)}, std::move(callback));
}

void RecordingHttpClient::enqueue(RecordedRequest request, Callback callback) {
  // The answer is chosen now, so scripted sequences follow the order of the requests.
  auto response = answerFor(request);
  // The latency is copied into the entry, so a later setLatency() leaves requests under way alone.
  // The request is copied here and moved only on the next line; the other order would queue an
  // empty url.
  queued_.push_back({request.method, request.url, std::move(response), std::move(callback), latency_});
  requests_.push_back(std::move(request));
}

HttpResponse RecordingHttpClient::answerFor(const RecordedRequest& request) {
  auto it = script_.find(request.url);
  if (it == script_.end() || it->second.empty()) {
    if (fallback_) return *fallback_;
    HttpResponse none;
    none.error = "no scripted answer for " + request.method + " " + request.url;
    return none;
  }
  auto& answers = it->second;
  // The last answer is copied and stays in place: with A and B scripted, three requests get A, B
  // and B.
  if (answers.size() == 1) return answers.front();
  auto next = std::move(answers.front());
  answers.pop_front();
  return next;
}

void RecordingHttpClient::poll() {
  std::vector<Queued> due;
  std::vector<Queued> waiting;
  // A latency of 1 falls to 0 on the first poll and is due; 3 waits through two polls and is due
  // on the third. Both lists keep the order of the requests.
  for (auto& q : queued_) (--q.pollsLeft <= 0 ? due : waiting).push_back(std::move(q));
  queued_ = std::move(waiting);

  // Requests made by these callbacks land in queued_ and wait for a later poll.
  undelivered_ = due.size();
  for (const auto& q : due) {
    // Lowered before the call, so pending() read inside a callback leaves out the request being
    // answered and still counts those behind it.
    --undelivered_;
    deliverHttpResponse(q.callback, q.response, q.method, q.url);
  }
}

}  // namespace gm
