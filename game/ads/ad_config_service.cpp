// The ad-configuration service: the probe, the three configuration requests,
// reading their answers, filtering the lists and starting the networks.
//
// Every request has an overall timeout (ads.requestTimeout, real seconds):
// a server that never answers counts as an error, which leaves the list as
// it is, and an answer arriving after that is ignored.
#include <algorithm>

#include "engine/core/world.h"
#include "engine/net/http_client.h"
#include "game/ads/ad_engine.h"
#include "game/ads/config_answers.h"

namespace gm {

// Shared by an HTTP callback and the task that waits for it, so it stays alive for whichever
// finishes last. arrived ends the wait; abandoned tells a late callback to drop its answer.
struct PendingAnswer {
  bool arrived = false;
  bool abandoned = false;
  HttpResponse response;
};

namespace {
bool contains(const std::vector<int>& v, int code) { return std::find(v.begin(), v.end(), code) != v.end(); }

// Drops codes outside the filter and keeps the order of the rest, since that order is the
// priority: {6, 5, 1} filtered by {1, 5} becomes {5, 1}.
void keepSupported(std::vector<int>& list, const std::vector<int>& filter) {
  std::erase_if(list, [&](int code) { return !contains(filter, code); });
}
}  // namespace

void AdEngine::TestUrl() {
  HttpClient* http = world().http();
  if (!http || url.empty()) return;  // no answer: the body compared is empty
  // The timeout task gets this pointer, the engine and the deadline as parameters, not captures:
  // parameters are copied into the coroutine's frame, while captures would die with the temporary
  // lambda at the first suspension.
  auto pending = std::make_shared<PendingAnswer>();
  const float deadline = world().time().realtimeSinceStartup() + config_.requestTimeout;
  http->get(url, [this, pending](const HttpResponse& r) {
    if (pending->abandoned) return;
    pending->arrived = true;
    // Without the test for an empty marker, an empty body would equal it and blank the native
    // banner. The body must match exactly, and neither status nor error is looked at.
    nativeAdBlank = !config_.marker.empty() && r.body == config_.marker;
  });
  // The probe's own timeout: after it, a late body no longer counts.
  startTask([](AdEngine* self, std::shared_ptr<PendingAnswer> p, float until) -> Task {
    while (!p->arrived && self->world().time().realtimeSinceStartup() < until) co_await nextFrame();
    if (!p->arrived) p->abandoned = true;
  }(this, pending, deadline));
}

// The three requests send the same form and differ only in path and kind; the kind decides in
// readAnswer which list is filled and which networks start.
void AdEngine::FetchBannerDetail() { sendConfigRequest(ConfigRequest::Banner, "/sdk/banner.aspx"); }
void AdEngine::FetchIntertetialDetail() { sendConfigRequest(ConfigRequest::Interstitial, "/sdk/inter.aspx"); }
void AdEngine::FetchVideoAddDetail() { sendConfigRequest(ConfigRequest::Rewarded, "/sdk/reward.aspx"); }

// Sends one request and starts the task that waits for it. Without a server the record is filled
// in as already failed, so the same task runs straight through to readAnswer and the kind still
// gets its network id.
void AdEngine::sendConfigRequest(ConfigRequest which, const char* path) {
  HttpClient* http = world().http();
  auto pending = std::make_shared<PendingAnswer>();
  if (!http || config_.server.empty()) {
    // No server to ask: the same as an unreachable one.
    pending->arrived = true;
    pending->response.error = "no ad-configuration server is set (adServer)";
  } else {
    FormFields form{{"id", deviceId},          {"AppId", appid},     {"appver", versionName},
                    {"osver", osVersion},      {"model", model},     {"appname", appname},
                    {"language", language}};
    // Captures only the shared record and not the engine, so an answer that comes late touches
    // nothing else.
    http->postForm(config_.server + path, std::move(form), [pending](const HttpResponse& r) {
      if (pending->abandoned) return;
      pending->arrived = true;
      pending->response = r;
    });
  }
  // Raised before the task starts, so that waitForRequest, which lowers it once on either way out
  // of its loop, cannot take it below zero.
  ++requestsInFlight_;
  startTask(waitForRequest(which, std::move(pending)));
}

Task AdEngine::waitForRequest(ConfigRequest which, std::shared_ptr<PendingAnswer> pending) {
  const float deadline = world().time().realtimeSinceStartup() + config_.requestTimeout;
  // Arrival is tested before the deadline, so an answer that is already in on the frame the time
  // runs out still counts. With a timeout of 10, a wait begun at 3.0 gives up on the first frame
  // at or after 13.0.
  while (!pending->arrived) {
    if (world().time().realtimeSinceStartup() >= deadline) {
      pending->abandoned = true;
      pending->arrived = true;
      pending->response = {};
      pending->response.error = "no answer within the request timeout";
      break;
    }
    co_await nextFrame();
  }
  --requestsInFlight_;
  readAnswer(which, pending->response);
}

void AdEngine::readAnswer(ConfigRequest which, const HttpResponse& r) {
  // The body is read when the transfer completed, whatever its status:
  // only a request that reports an error leaves the list as it is.
  const bool completed = r.error.empty() && r.status >= 200 && r.status < 300;
  // An error text or a status outside 200 to 299, such as 404, skips only the parsing. The
  // initialize call runs regardless, working on the list as it stands.
  switch (which) {
    case ConfigRequest::Banner:
      if (completed) readCodeList(r.body, bannerPriority);
      initializebannerSdk();
      break;
    case ConfigRequest::Interstitial:
      if (completed) readInterstitialAnswer(r.body, fulladType, fulladPriority);
      initializefulladSdk();
      break;
    case ConfigRequest::Rewarded:
      if (completed) readCodeList(r.body, videoadPriority);
      initializevideoadSdk();
      break;
  }
}

void AdEngine::removeExtraBanId() { keepSupported(bannerPriority, BannersdkArray); }
void AdEngine::removeExtraFullId() { keepSupported(fulladPriority, FullsdkArray); }
void AdEngine::removeExtraVideoId() { keepSupported(videoadPriority, RewardedsdkArray); }

// The empty test comes before the filter. An unanswered request therefore picks 5, while a list
// that the filter empties, such as {6, 4} against {5}, leaves bannerId at its previous value.
void AdEngine::initializebannerSdk() {
  if (bannerPriority.empty()) {
    bannerId = 5;
    return;
  }
  removeExtraBanId();
  if (bannerPriorityIndex < int(bannerPriority.size())) bannerId = bannerPriority[size_t(bannerPriorityIndex)];
  init_banner(bannerId);
}

// Starts only the chosen banner network, and only for codes 6 and 4; other codes need no start
// here. The guards matter because the interstitial and rewarded lists may have started the same
// network already.
void AdEngine::init_banner(int id) {
  if (id == 6) {
    if (!audienceNetwork_->IsInitialized()) audienceNetwork_->Initialize();
  } else if (id == 4) {
    if (!is_ADC_Configured) ConfigureAds();
  }
}

// Unlike the banner, this starts the networks of the whole filtered list, not just the chosen one,
// so the later entries are prepared too. Code 7 only sets its flag.
void AdEngine::initializefulladSdk() {
  if (fulladPriority.empty()) {
    fullAdId = 5;
    return;
  }
  removeExtraFullId();
  // initializevideoadSdk writes the same four flags, so they describe whichever of the two lists
  // was processed last.
  startApp = contains(fulladPriority, 1);
  adCol = contains(fulladPriority, 4);
  facebook = contains(fulladPriority, 6);
  applovin = contains(fulladPriority, 7);
  if (startApp) startAppStart();
  if (adCol && !is_ADC_Configured) ConfigureAds();
  if (facebook && !audienceNetwork_->IsInitialized()) audienceNetwork_->Initialize();
  // For {1, 5}, index 0 picks 1 and index 1 picks 5; an index past the end leaves fullAdId
  // unchanged.
  if (fullAdPriorityIndex < int(fulladPriority.size())) fullAdId = fulladPriority[size_t(fullAdPriorityIndex)];
}

// Follows the same steps as initializefulladSdk for the rewarded list, but an empty list falls
// back to 1 instead of 5.
void AdEngine::initializevideoadSdk() {
  if (videoadPriority.empty()) {
    rewardAdId = 1;
    return;
  }
  removeExtraVideoId();
  startApp = contains(videoadPriority, 1);
  adCol = contains(videoadPriority, 4);
  facebook = contains(videoadPriority, 6);
  applovin = contains(videoadPriority, 7);
  if (startApp) startAppStart();
  if (adCol && !is_ADC_Configured) ConfigureAds();
  if (facebook && !audienceNetwork_->IsInitialized()) audienceNetwork_->Initialize();
  if (videoAdPriorityIndex < int(videoadPriority.size())) rewardAdId = videoadPriority[size_t(videoAdPriorityIndex)];
}

}  // namespace gm
