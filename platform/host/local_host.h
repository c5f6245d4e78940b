// The host activity of the desktop and web front ends: the thirteen methods a
// phone's activity offers, done with what this machine has. The splash view,
// the house interstitial, the native banner, the leaderboard and the share
// notice are overlays (render/overlay.h); sign-in is a local profile that
// signs in a moment after it is asked, as a real service answers
// asynchronously; the leaderboard is kept in the game's key-value store (the
// save-game file) under keys of its own ("host.").
//
// The front end calls update() once a frame before the world's frame (the
// host's timers and whether it takes this frame's input) and queueOverlays()
// after the world drew.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/bridge/host_bridge.h"
#include "engine/input/input.h"

namespace gm {

class KeyValueStore;
class DeviceServices;

struct LeaderboardEntry {
  std::string player;
  int score = 0;
};

class LocalHost {
 public:
  static constexpr double kSignInSeconds = 1.2;
  static constexpr double kInterstitialSeconds = 6.0;
  static constexpr double kNoticeSeconds = 2.5;
  static constexpr int kBoardSize = 10;
  // A game that never removes the splash view is not left behind it forever.
  static constexpr double kSplashLongestSeconds = 10.0;

  struct Services {
    KeyValueStore* store = nullptr;
    DeviceServices* device = nullptr;
    // Puts text on the system clipboard; false when there is none.
    std::function<bool(const std::string&)> copyToClipboard;
    std::string playerName = "Player";
    // The splash view covers the start until the game removes it; a front end
    // started on another scene or other content (tools, fixtures) has none.
    bool showSplash = true;
  };

  explicit LocalHost(Services services);
  // Binds the activity to the host class's "ctx" field.
  void bind(HostBridge& bridge);

  // Before the world's frame: timers, and a modal overlay (interstitial,
  // leaderboard) takes the frame's presses: a press or the back key closes it.
  void update(double seconds, Input& input);
  // After the world drew: what the host shows, topmost last. While another
  // activity's full-screen view covers the game (a network's ad), the views of
  // the game's own activity, the banner, are hidden under it.
  void queueOverlays(int width, int height, bool gameCovered = false) const;

  // --- what the host shows (tests and drivers read it) -----------------------
  bool splashShown() const { return splash_; }
  bool interstitialShown() const { return interstitial_.shown; }
  bool leaderboardShown() const { return leaderboardShown_; }
  bool bannerShown() const { return bannerShown_; }
  bool bannerAtTop() const { return bannerTop_; }
  bool signedIn() const { return signedIn_; }
  const std::string& notice() const { return notice_; }
  const std::string& appId() const { return appId_; }
  std::vector<LeaderboardEntry> board(const std::string& name) const;

 private:
  bool modal() const { return interstitial_.shown || leaderboardShown_; }
  void submit(int score, const std::string& board);
  void share(const std::string& text);
  void showNotice(std::string text);

  Services services_;
  std::shared_ptr<HostObject> activity_;
  bool splash_ = true;
  double splashAge_ = 0;
  bool interstitialPrepared_ = false;
  struct {
    bool shown = false;
    bool alternate = false;  // which of the two house ads
    double left = 0;
  } interstitial_;
  bool bannerShown_ = false, bannerTop_ = false;
  bool signedIn_ = false;
  double signInLeft_ = -1;  // seconds until a requested sign-in completes
  bool leaderboardShown_ = false;
  std::string leaderboardName_;
  std::string notice_;
  double noticeLeft_ = 0;
  std::string appId_, buildFlavour_;
};

}  // namespace gm
