/*
 * Answers the game's calls to a host activity by changing a few flags and countdowns, which
 * update() advances and queueOverlays() turns into drawing. The constructor registers one handler
 * per host method on a shared activity object, and bind() makes that object reachable through the
 * bridge. Handlers only record what was asked or act at once on the store, the device or the
 * clipboard; nothing is drawn from them. Leaderboards live as text in the key-value store and are
 * parsed again at each read, so no copy of them is held between calls.
 */
#include "platform/host/local_host.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "engine/core/log.h"
#include "engine/device/device_services.h"
#include "engine/store/key_value_store.h"
#include "game/host/host_activity.h"
#include "render/overlay.h"

namespace gm {

namespace ha = host_activity;

namespace {

// Both keys name saved data: changing either one leaves the boards or the sign-in of existing
// stores unread.
constexpr const char* kBoardKeyPrefix = "host.board.";
constexpr const char* kSignedInKey = "host.signedIn";

// One line a score: "<player>\t<score>". Names lose tabs and line breaks.
std::vector<LeaderboardEntry> parseBoard(const std::string& text, const std::string& key) {
  // Lines keep their stored order, since nothing is sorted here; submit() writes them best first.
  std::vector<LeaderboardEntry> out;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty()) continue;
    // Splits at the last tab, and the number must run to the end of the line: "Ann\t120" gives Ann
    // with 120, while "Ann\t12x" stops at the x and is skipped with a warning. One bad line does
    // not cost the rest of the board.
    auto tab = line.rfind('\t');
    int score = 0;
    const char* end = line.data() + line.size();
    if (tab == std::string::npos || std::from_chars(line.data() + tab + 1, end, score).ptr != end) {
      Log::warning("host: " + key + " line " + std::to_string(lineNo) + " is not \"name<TAB>score\"; skipped");
      continue;
    }
    out.push_back({line.substr(0, tab), score});
  }
  return out;
}

// The inverse of parseBoard(). It escapes nothing, so it relies on player names having gone
// through cleanName(); a line break inside a name would split its entry in two.
std::string formatBoard(const std::vector<LeaderboardEntry>& board) {
  std::string s;
  for (const auto& e : board) s += e.player + "\t" + std::to_string(e.score) + "\n";
  return s;
}

std::string cleanName(std::string name) {
  for (char& c : name)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  if (name.size() > 24) name.resize(24);
  return name.empty() ? std::string("Player") : name;
}

// The two house ads the alternating flag picks between.
struct HouseAd {
  const char* background;
  const char* title;
  const char* line;
};
constexpr HouseAd kHouseAds[2] = {
    {"gradient:#1d3557:#457b9d", "GLENMARROW DASH", "New costumes in the shop!\nCollect crystals and dress up."},
    {"gradient:#6a040f:#e85d04", "RUN FURTHER", "Magnetism pulls in every crystal.\nUpgrade it in the shop."},
};

}  // namespace

// The handlers capture a bare this while the activity is shared with the bridge, so the host must
// stay alive for as long as the game can call through it.
LocalHost::LocalHost(Services services) : services_(std::move(services)) {
  // Cleaned once, before any use, so that the name written to a board is the same one
  // queueOverlays() later compares with to find the player's own row.
  services_.playerName = cleanName(services_.playerName);
  splash_ = services_.showSplash;
  if (services_.store) signedIn_ = services_.store->getInt(kSignedInKey) == 1;
  activity_ = std::make_shared<HostObject>();
  HostObject& a = *activity_;
  a.method(std::string(ha::kIntializeIntertital), [this] {
    interstitialPrepared_ = true;
    Log::info("host: house interstitial prepared");
  });
  // A second request while an ad is showing restarts the full countdown and may switch the ad.
  a.method(std::string(ha::kLoadInterstital), [this](bool alternate) {
    interstitial_.shown = true;
    interstitial_.alternate = alternate;
    interstitial_.left = kInterstitialSeconds;
  });
  // Only position 1 means the top; every other value puts the banner at the bottom. The second
  // argument is ignored.
  a.method(std::string(ha::kSetAdLayout), [this](int position, int) { bannerTop_ = position == 1; });
  a.method(std::string(ha::kHideAds), [this](bool hide) { bannerShown_ = !hide; });
  a.method(std::string(ha::kSetBuildForGplay), [this](const std::string& flavour) {
    buildFlavour_ = flavour;
    Log::info("host: build flavour \"" + flavour + "\"");
  });
  a.method(std::string(ha::kIsLogin), [this] { return signedIn_; });
  // A negative signInLeft_ means no sign-in is pending, so repeated clicks neither restart the
  // countdown nor sign in twice.
  a.method(std::string(ha::kOnSignInButtonClicked), [this] {
    if (!signedIn_ && signInLeft_ < 0) signInLeft_ = kSignInSeconds;
  });
  a.method(std::string(ha::kOnShowLeaderboardsRequested), [this] {
    leaderboardShown_ = true;
    leaderboardName_ = "Best Score";
  });
  a.method(std::string(ha::kSubmitScoreOnGBoard),
           [this](int score, const std::string& board) { submit(score, board); });
  a.method(std::string(ha::kSetAppId), [this](const std::string& id) {
    appId_ = id;
    Log::info("host: application number " + id);
  });
  a.method(std::string(ha::kShareOption), [this](const std::string& text) {
    share(text);
    return std::string();
  });
  // Saves before asking the device to quit, so what the game has stored is written first.
  a.method(std::string(ha::kExitActivity), [this] {
    if (services_.store) services_.store->save();
    if (services_.device) services_.device->quit();
  });
  a.method(std::string(ha::kHideSplashView), [this] { splash_ = false; });
}

void LocalHost::bind(HostBridge& bridge) { bridge.bindStatic(std::string(ha::kClass), std::string(ha::kField), activity_); }

void LocalHost::update(double seconds, Input& input) {
  // The age grows only while the splash is up, and clearing the flag here makes the warning appear
  // once.
  if (splash_ && (splashAge_ += seconds) > kSplashLongestSeconds) {
    splash_ = false;
    Log::warning("host: the game did not remove the splash view (hideSplashView); removed after " +
                 std::to_string(int(kSplashLongestSeconds)) + " s");
  }
  // Zero still counts as pending; only going below it completes the sign-in. With frames of 0.5 s,
  // 1.2 runs 0.7, 0.2, -0.3, so the third frame signs in and leaves the timer negative, which is
  // its idle state.
  if (signInLeft_ >= 0) {
    signInLeft_ -= seconds;
    if (signInLeft_ < 0) {
      signedIn_ = true;
      if (services_.store) services_.store->setInt(kSignedInKey, 1);
      showNotice("Signed in as " + services_.playerName);
    }
  }
  if (noticeLeft_ > 0 && (noticeLeft_ -= seconds) <= 0) notice_.clear();
  if (interstitial_.shown && (interstitial_.left -= seconds) <= 0) interstitial_.shown = false;
  // Tested after the timers, so in the frame where an interstitial runs out the game already gets
  // its input back, unless the leaderboard is open too.
  if (!modal()) return;
  // A press closes it; its release then finds nothing held, so the game sees neither.
  if (input.pointerWentDown() || input.keyWentDown("escape")) {
    interstitial_.shown = false;
    leaderboardShown_ = false;
  }
  input.withhold();
}

// Without a store the score is dropped. A player may hold several rows, as entries are not merged
// by name. Lines that parseBoard() skipped are gone once the board is written back.
void LocalHost::submit(int score, const std::string& boardName) {
  if (!services_.store) return;
  const std::string key = kBoardKeyPrefix + boardName;
  std::vector<LeaderboardEntry> b = board(boardName);
  b.push_back({services_.playerName, score});
  // The new score is appended last and the sort is stable, so on a tie the older entry ranks
  // higher. On a full board whose lowest score is 50, another 50 lands eleventh and is cut.
  std::stable_sort(b.begin(), b.end(), [](const auto& x, const auto& y) { return x.score > y.score; });
  if (b.size() > size_t(kBoardSize)) b.resize(size_t(kBoardSize));
  services_.store->setString(key, formatBoard(b));
  services_.store->save();
}

std::vector<LeaderboardEntry> LocalHost::board(const std::string& name) const {
  if (!services_.store) return {};
  const std::string key = kBoardKeyPrefix + name;
  return parseBoard(services_.store->getString(key), key);
}

void LocalHost::share(const std::string& text) {
  // The clipboard function may be unset, and calling an empty std::function throws, hence the test
  // before the call.
  bool copied = services_.copyToClipboard && services_.copyToClipboard(text);
  showNotice(copied ? "Copied to the clipboard: share it anywhere" : "Sharing is not available here");
}

// There is one notice at a time: a new one replaces the text and restarts the time.
void LocalHost::showNotice(std::string text) {
  notice_ = std::move(text);
  noticeLeft_ = kNoticeSeconds;
}

// Later calls draw over earlier ones, so the order of the blocks is the stacking order, with the
// splash covering everything. The y axis runs upwards from the bottom edge: at 960 high the banner
// is 72 pixels tall and starts at 888 when on top.
void LocalHost::queueOverlays(int width, int height, bool gameCovered) const {
  const float w = float(width), h = float(height);
  const float line = h / 28;  // body text: about 34 pixels at 960 high
  if (bannerShown_ && !gameCovered) {
    const float bh = std::round(h * 0.075f);
    PixelRect strip{0, bannerTop_ ? h - bh : 0, w, bh};
    Overlay::rect(strip, {1, 1, 1, 1}, "gradient:#f1c40f:#f39c12");
    Overlay::text({strip.x + bh * 0.3f, strip.y, w * 0.7f, bh}, "GLENMARROW DASH - get the new costumes!",
                  bh * 0.38f, {0.15f, 0.1f, 0.05f, 1}, OverlayTextAlign::Left);
    Overlay::text({w * 0.72f, strip.y, w * 0.26f, bh}, "AD", bh * 0.45f, {0.4f, 0.2f, 0, 1},
                  OverlayTextAlign::Right);
  }
  if (interstitial_.shown) {
    const HouseAd& ad = kHouseAds[interstitial_.alternate ? 1 : 0];
    Overlay::fullScreen(ad.background);
    Overlay::text({0, h * 0.58f, w, h * 0.12f}, ad.title, line * 2.2f, {1, 1, 1, 1});
    Overlay::text({w * 0.06f, h * 0.36f, w * 0.88f, h * 0.2f}, ad.line, line * 1.1f, {1, 1, 1, 0.95f});
    Overlay::rect({w * 0.86f, h - w * 0.13f, w * 0.11f, w * 0.11f}, {0, 0, 0, 0.45f});
    Overlay::text({w * 0.86f, h - w * 0.13f, w * 0.11f, w * 0.11f}, "X", w * 0.07f, {1, 1, 1, 1});
    // Rounded up, so 5.2 seconds left shows 6 and the count does not reach 0 while the ad is still
    // up.
    int left = int(std::ceil(std::max(0.0, interstitial_.left)));
    Overlay::text({0, h * 0.14f, w, line * 1.5f}, "Tap anywhere to close (" + std::to_string(left) + ")", line * 0.9f,
                  {1, 1, 1, 0.8f});
  }
  if (leaderboardShown_) {
    Overlay::fullScreen(Color{0.04f, 0.06f, 0.1f, 0.94f});
    Overlay::text({0, h * 0.82f, w, h * 0.08f}, "LEADERBOARD", line * 1.8f, {1, 0.85f, 0.3f, 1});
    Overlay::text({0, h * 0.77f, w, h * 0.04f}, leaderboardName_, line * 0.9f, {0.8f, 0.85f, 0.95f, 1});
    // Read from the store on every frame the board is open, so a newly submitted score appears
    // without reopening it.
    std::vector<LeaderboardEntry> b = board(leaderboardName_);
    int best = b.empty() ? -1 : b.front().score;
    float y = h * 0.70f;
    if (b.empty())
      Overlay::text({0, y - line, w, line * 1.4f}, "No scores yet: play a run!", line, {1, 1, 1, 0.9f});
    // Limits the highlight to one row: if this player holds 90, 90 and 70 at the top, only the
    // first 90 is marked.
    bool bestMarked = false;
    // Rows step down 1.45 lines from 0.70 of the height. The tenth is centred near 0.23 and just
    // clears the closing hint, whose box ends near 0.19; an eleventh would run into it, so
    // kBoardSize and this spacing belong together.
    for (size_t i = 0; i < b.size(); ++i, y -= line * 1.45f) {
      bool mine = !bestMarked && b[i].player == services_.playerName && b[i].score == best;
      bestMarked = bestMarked || mine;
      Color c = mine ? Color{1, 0.85f, 0.3f, 1} : Color{1, 1, 1, 0.92f};
      if (mine) Overlay::rect({w * 0.06f, y - line * 0.7f, w * 0.88f, line * 1.4f}, {1, 0.85f, 0.3f, 0.18f});
      Overlay::text({w * 0.1f, y - line * 0.7f, w * 0.12f, line * 1.4f}, std::to_string(i + 1) + ".", line, c,
                    OverlayTextAlign::Left);
      Overlay::text({w * 0.22f, y - line * 0.7f, w * 0.4f, line * 1.4f},
                    b[i].player + (mine ? "  (your best)" : ""), line, c, OverlayTextAlign::Left);
      Overlay::text({w * 0.6f, y - line * 0.7f, w * 0.3f, line * 1.4f}, std::to_string(b[i].score), line, c,
                    OverlayTextAlign::Right);
    }
    Overlay::text({0, h * 0.14f, w, line * 1.5f}, "Tap or press Esc to close", line * 0.9f, {1, 1, 1, 0.7f});
  }
  if (!notice_.empty()) {
    PixelRect r{w * 0.06f, h * 0.025f, w * 0.88f, line * 2};  // along the bottom, clear of menus and buttons
    Overlay::rect(r, {0.05f, 0.05f, 0.08f, 0.85f});
    Overlay::text(r, notice_, line * 0.9f, {1, 1, 1, 1});
  }
  if (splash_) {
    Overlay::fullScreen("gradient:#0b132b:#1c2541");
    Overlay::text({0, h * 0.5f, w, h * 0.12f}, "GLENMARROW DASH", line * 2.2f, {1, 0.85f, 0.3f, 1});
    Overlay::text({0, h * 0.40f, w, h * 0.06f}, "Loading...", line, {1, 1, 1, 0.8f});
  }
}

}  // namespace gm
