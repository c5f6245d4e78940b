/*
 * Simulates ad networks inside the process, with time passing only when advance() is called.
 * Requests wait in one list until their delay has run out, and advance() then calls them back. At
 * most one full-screen ad is up at a time, while banners can pile up; both raise screenVersion_
 * when what is on screen changes. Loads, banners and full-screen ads draw their ids from one
 * counter, so an id is never shared between them.
 */
#include "engine/adnet/ad_network.h"

#include <algorithm>
#include <utility>

namespace gm {

const char* adFormatName(AdFormat format) {
  switch (format) {
    case AdFormat::Banner: return "banner";
    case AdFormat::Interstitial: return "interstitial";
    case AdFormat::RewardedVideo: return "rewarded video";
  }
  return "?";
}

AdNetworkSimulation::AdNetworkSimulation(uint32_t seed) : random_(seed) {}

// Creates a default entry on first use and hands out a reference, so a caller can tune one network
// and format in place.
AdFormatBehaviour& AdNetworkSimulation::behaviour(std::string_view network, AdFormat format) {
  return behaviours_[Key{std::string(network), format}];
}

// Replaces whatever was left of an earlier script. With {true, false} the next load fills, the one
// after fails, and later ones go back to the fill rate.
void AdNetworkSimulation::scriptOutcomes(std::string_view network, AdFormat format, std::vector<bool> outcomes) {
  auto& q = scripted_[Key{std::string(network), format}];
  q.assign(outcomes.begin(), outcomes.end());
}

// The outcome and delay are settled here, so changing the behaviour afterwards does not alter a
// load already waiting. The callback runs only from advance(), even at zero latency.
int AdNetworkSimulation::load(std::string_view network, AdFormat format, LoadCallback callback) {
  Key key{std::string(network), format};
  const AdFormatBehaviour& b = behaviours_[key];
  ++loadCounts_[key];
  bool filled;
  auto& script = scripted_[key];
  if (!script.empty()) {
    filled = script.front();
    script.pop_front();
  } else {
    // The draw is at least 0 and the test is strict, so a fill rate of 0 never fills.
    filled = std::uniform_real_distribution<float>(0.f, 1.f)(random_) < b.fillRate;
  }
  float spread = std::max(0.f, b.latencySpread);
  float latency = b.latencySeconds + (spread > 0 ? std::uniform_real_distribution<float>(-spread, spread)(random_) : 0.f);
  AdLoadResult result;
  result.filled = filled;
  if (!filled) result.error = std::string("No fill: ") + std::string(network) + " has no " + adFormatName(format) + " ad";
  int id = nextId_++;
  // A spread wider than the latency can go negative: 0.2 s with a spread of 0.5 may give -0.3,
  // which becomes 0.
  loads_.push_back({id, std::move(key), std::max(0.f, latency), std::move(result), std::move(callback)});
  return id;
}

// Shares the load queue, so cancelLoad() works on the returned id, but uses the plain latency
// without spread and leaves the load count, script and random sequence untouched.
int AdNetworkSimulation::after(std::string_view network, AdFormat format, std::function<void()> fn) {
  Key key{std::string(network), format};
  const AdFormatBehaviour& b = behaviours_[key];
  int id = nextId_++;
  loads_.push_back({id, std::move(key), std::max(0.f, b.latencySeconds), AdLoadResult{true, {}},
                    [fn = std::move(fn)](const AdLoadResult&) { fn(); }});
  return id;
}

// The callback is dropped without being called; an unknown or already answered id changes nothing.
void AdNetworkSimulation::cancelLoad(int id) {
  std::erase_if(loads_, [id](const PendingLoad& l) { return l.id == id; });
}

int AdNetworkSimulation::loadsRequested(std::string_view network, AdFormat format) const {
  auto it = loadCounts_.find(Key{std::string(network), format});
  return it == loadCounts_.end() ? 0 : it->second;
}

// When refused, none of the events are called. An ad that is not a video stays up until
// closeFullScreen(), since advance() only times videos.
bool AdNetworkSimulation::showFullScreen(std::string_view network, AdFormat format, bool video, FullScreenEvents events) {
  if (fullScreenShowing_) return false;
  fullScreen_ = AdPresentation{};
  fullScreen_.id = nextId_++;
  fullScreen_.network = std::string(network);
  fullScreen_.format = format;
  fullScreen_.video = video;
  fullScreen_.videoSeconds = video ? behaviour(network, format).videoSeconds : 0.f;
  fullScreenShowing_ = true;
  fullScreenEvents_ = std::move(events);
  endCardLeft_ = kEndCardSeconds;
  ++shownCounts_[fullScreen_.network];
  ++screenVersion_;
  if (fullScreenEvents_.shown) fullScreenEvents_.shown();
  return true;
}

int AdNetworkSimulation::fullScreenShown(std::string_view network) const {
  auto it = shownCounts_.find(network);
  return it == shownCounts_.end() ? 0 : it->second;
}

void AdNetworkSimulation::closeFullScreen() {
  if (fullScreenShowing_) finishFullScreen(fullScreen_.completed);
}

// The flag is cleared before the closed handler runs, otherwise showFullScreen() called from it
// would be refused.
void AdNetworkSimulation::finishFullScreen(bool completed) {
  fullScreenShowing_ = false;
  ++screenVersion_;
  // Taken out first: the handler may show the next ad.
  FullScreenEvents events = std::move(fullScreenEvents_);
  // A moved-from std::function may still hold something, so the handlers are emptied explicitly.
  fullScreenEvents_ = {};
  if (events.closed) events.closed(completed);
}

int AdNetworkSimulation::showBanner(std::string_view network, AdEdge edge, float heightPoints, float customOffset) {
  AdPresentation p;
  p.id = nextId_++;
  p.network = std::string(network);
  p.format = AdFormat::Banner;
  p.edge = edge;
  p.heightPoints = heightPoints;
  p.customOffset = customOffset;
  banners_.push_back(std::move(p));
  ++shownCounts_[banners_.back().network];
  ++screenVersion_;
  return banners_.back().id;
}

void AdNetworkSimulation::moveBanner(int id, AdEdge edge, float customOffset) {
  for (auto& b : banners_)
    if (b.id == id) {
      b.edge = edge;
      b.customOffset = customOffset;
      ++screenVersion_;
    }
}

void AdNetworkSimulation::hideBanner(int id) {
  if (std::erase_if(banners_, [id](const AdPresentation& b) { return b.id == id; }) > 0) ++screenVersion_;
}

bool AdNetworkSimulation::bannerShowing(int id) const {
  return std::any_of(banners_.begin(), banners_.end(), [id](const AdPresentation& b) { return b.id == id; });
}

// Loads are answered before the full-screen ad is timed, so a video shown from a load callback
// already counts this call's seconds.
void AdNetworkSimulation::advance(float seconds) {
  if (!loads_.empty()) {
    for (auto& l : loads_) l.remaining -= seconds;
    // Answered in the order they fall due. A callback may start new loads;
    // those wait for a later advance, so a network that always reloads at
    // once cannot spin here.
    const int firstNew = nextId_;
    // Searches afresh each round because a callback may add or cancel loads, which invalidates
    // iterators.
    while (true) {
      auto due = std::find_if(loads_.begin(), loads_.end(),
                              [firstNew](const PendingLoad& l) { return l.id < firstNew && l.remaining <= 0; });
      if (due == loads_.end()) break;
      PendingLoad done = std::move(*due);
      loads_.erase(due);
      if (done.callback) done.callback(done.result);
    }
  }
  if (fullScreenShowing_ && fullScreen_.video) {
    // Time beyond the video's end is not carried over: a 15 s video advanced by 10 s twice
    // completes at 20, and the end card starts counting down on the next call.
    if (!fullScreen_.completed) {
      fullScreen_.watchedSeconds += seconds;
      if (fullScreen_.watchedSeconds >= fullScreen_.videoSeconds) {
        fullScreen_.completed = true;
        ++screenVersion_;
        if (fullScreenEvents_.completed) fullScreenEvents_.completed();
      }
    } else if ((endCardLeft_ -= seconds) <= 0) {
      finishFullScreen(true);
    }
  }
}

}  // namespace gm
