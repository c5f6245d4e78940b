// The ad-network contract our game's ad manager is written against, and the
// simulated back end that stands in for every network SDK on machines that
// have none (all of ours: desktop, browser, headless). Nothing here touches a
// socket: a "load" is answered after a seeded latency, filled or not as the
// network's behaviour (or a test's script) says, and a shown ad is a record
// of what is on screen that a presenter draws and the player closes.
//
// Sections: formats and behaviour; loads; full-screen ads; banners; the clock.
//
// Game thread only: callbacks run from advance(), which the owner calls once
// per frame, and from closeFullScreen().
#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace gm {

enum class AdFormat { Banner, Interstitial, RewardedVideo };
const char* adFormatName(AdFormat format);

// How one network serves one format.
struct AdFormatBehaviour {
  float fillRate = 1.f;        // chance that a load fills, 0..1
  float latencySeconds = 0.6f; // a load is answered after this ...
  float latencySpread = 0.3f;  // ... plus or minus up to this (uniform, seeded)
  float videoSeconds = 5.f;    // length of a video ad (rewarded or video interstitial)
};

struct AdLoadResult {
  bool filled = false;
  std::string error;  // why not, when not filled
};

enum class AdEdge { Top, Bottom, Custom };

// One ad on screen.
struct AdPresentation {
  int id = 0;
  std::string network;
  AdFormat format = AdFormat::Interstitial;
  bool video = false;
  float videoSeconds = 0;
  float watchedSeconds = 0;
  bool completed = false;
  // Banners only.
  AdEdge edge = AdEdge::Bottom;
  float heightPoints = 50;   // in the network's own units: density-independent points
  float customOffset = 0;    // points from the top, for AdEdge::Custom

  float progress() const { return videoSeconds > 0 ? std::min(1.f, watchedSeconds / videoSeconds) : 1.f; }
};

struct FullScreenEvents {
  std::function<void()> shown;
  std::function<void()> completed;           // videos: watched to the end
  std::function<void(bool completed)> closed;
};

class AdNetworkSimulation {
 public:
  explicit AdNetworkSimulation(uint32_t seed = 1);

  // --- formats and behaviour -----------------------------------------------
  AdFormatBehaviour& behaviour(std::string_view network, AdFormat format);
  // The next loads of that network and format fill (true) or fail (false) in
  // this order, before the fill rate is consulted again.
  void scriptOutcomes(std::string_view network, AdFormat format, std::vector<bool> outcomes);
  void reseed(uint32_t seed) { random_.seed(seed); }

  // --- loads -----------------------------------------------------------------
  using LoadCallback = std::function<void(const AdLoadResult&)>;
  // Answered from a later advance(); returns an id for cancelLoad.
  int load(std::string_view network, AdFormat format, LoadCallback callback);
  void cancelLoad(int id);
  // Runs fn after the network's latency for that format, without drawing an
  // outcome: for a network's own answers that cannot fail here (configuration).
  int after(std::string_view network, AdFormat format, std::function<void()> fn);
  int loadsRequested(std::string_view network, AdFormat format) const;
  size_t loadsInFlight() const { return loads_.size(); }

  // --- full-screen ads: one at a time ----------------------------------------
  // False (and nothing shown) while another full-screen ad is up.
  bool showFullScreen(std::string_view network, AdFormat format, bool video, FullScreenEvents events);
  const AdPresentation* fullScreen() const { return fullScreenShowing_ ? &fullScreen_ : nullptr; }
  // The close button. Closing a video before its end forfeits it: no completed event.
  void closeFullScreen();
  int fullScreenShown(std::string_view network) const;
  // A finished video closes itself after this long (its end card), unless closed first.
  static constexpr float kEndCardSeconds = 1.f;

  // --- banners -----------------------------------------------------------------
  int showBanner(std::string_view network, AdEdge edge, float heightPoints, float customOffset = 0);
  void moveBanner(int id, AdEdge edge, float customOffset = 0);
  void hideBanner(int id);
  bool bannerShowing(int id) const;
  const std::vector<AdPresentation>& banners() const { return banners_; }

  // --- the clock -----------------------------------------------------------------
  // Real seconds: ads run on while the game is paused.
  void advance(float seconds);
  // Changes of what is on screen, so a presenter rebuilds only when needed.
  uint64_t screenVersion() const { return screenVersion_; }
  bool idle() const { return loads_.empty() && !fullScreenShowing_; }

 private:
  struct Key {
    std::string network;
    AdFormat format;
    bool operator<(const Key& o) const { return network != o.network ? network < o.network : format < o.format; }
  };
  struct PendingLoad {
    int id;
    Key key;
    float remaining;
    AdLoadResult result;
    LoadCallback callback;
  };
  void finishFullScreen(bool completed);

  std::mt19937 random_;
  std::map<Key, AdFormatBehaviour> behaviours_;
  std::map<Key, std::deque<bool>> scripted_;
  std::map<Key, int> loadCounts_;
  std::map<std::string, int, std::less<>> shownCounts_;
  std::vector<PendingLoad> loads_;
  int nextId_ = 1;

  bool fullScreenShowing_ = false;
  AdPresentation fullScreen_;
  FullScreenEvents fullScreenEvents_;
  float endCardLeft_ = 0;

  std::vector<AdPresentation> banners_;
  uint64_t screenVersion_ = 1;
};

}  // namespace gm
