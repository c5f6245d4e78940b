// Ad scenarios against the live reference ad-configuration server: the
// server runs as its own process on a free loopback port with the rules a
// test gives it, the game talks to it through the real HTTP client, and the
// simulated networks answer as the test scripts them.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/adnet/ad_network_screen.h"
#include "engine/core/world.h"
#include "game/ads/ad_engine.h"
#include "platform/headless/harness.h"

extern char** environ;

namespace gm::test {

class LiveAdServer {
 public:
  explicit LiveAdServer(const nlohmann::json& rules) {
    static int serial = 0;
    rulesFile_ = std::filesystem::temp_directory_path() /
                 ("adserver-rules-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".json");
    std::ofstream(rulesFile_) << rules.dump();
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string rulesPath = rulesFile_.string();
    const char* argv[] = {GM_ADSERVER_BIN, "--port", "0", "--rules", rulesPath.c_str(), nullptr};
    if (posix_spawn(&pid_, GM_ADSERVER_BIN, &actions, nullptr, const_cast<char**>(argv), environ) != 0)
      throw std::runtime_error("cannot start " GM_ADSERVER_BIN);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    fd_ = out[0];
    std::string first = readLine(10.0);
    const std::string prefix = "listening on ";
    if (first.rfind(prefix, 0) != 0) throw std::runtime_error("adserver said: " + first);
    base_ = first.substr(prefix.size());
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~LiveAdServer() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(fd_);
    std::error_code ec;
    std::filesystem::remove(rulesFile_, ec);
  }
  LiveAdServer(const LiveAdServer&) = delete;
  LiveAdServer& operator=(const LiveAdServer&) = delete;

  const std::string& base() const { return base_; }

  // Every request logged so far, oldest first.
  const std::vector<nlohmann::json>& requests() {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd_, buf, sizeof buf)) > 0) pending_.append(buf, size_t(n));
    size_t nl;
    while ((nl = pending_.find('\n')) != std::string::npos) {
      requests_.push_back(nlohmann::json::parse(pending_.substr(0, nl)));
      pending_.erase(0, nl + 1);
    }
    return requests_;
  }
  int requestsTo(const std::string& path) {
    int n = 0;
    for (auto& r : requests()) n += r["path"] == path;
    return n;
  }

 private:
  std::string readLine(double seconds) {
    std::string line;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c;
      if (::read(fd_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }

  std::filesystem::path rulesFile_;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string base_, pending_;
  std::vector<nlohmann::json> requests_;
};

// Which of the ad manager's five events were raised, in order.
struct AdEventLog {
  std::vector<std::string> raised;
  void loading() { raised.push_back("OnLoadingAd"); }
  void loaded() { raised.push_back("OnAdLoaded"); }
  void sorry() { raised.push_back("OnSorryPrompt"); }
  void interLoading() { raised.push_back("OnInterLoadingAd"); }
  void interLoaded() { raised.push_back("OnInterAdLoaded"); }
  AdEventLog() {
    AdEngine::OnLoadingAd.add(AdEvent::bind<&AdEventLog::loading>(this));
    AdEngine::OnAdLoaded.add(AdEvent::bind<&AdEventLog::loaded>(this));
    AdEngine::OnSorryPrompt.add(AdEvent::bind<&AdEventLog::sorry>(this));
    AdEngine::OnInterLoadingAd.add(AdEvent::bind<&AdEventLog::interLoading>(this));
    AdEngine::OnInterAdLoaded.add(AdEvent::bind<&AdEventLog::interLoaded>(this));
  }
  ~AdEventLog() {
    AdEngine::OnLoadingAd.remove(AdEvent::bind<&AdEventLog::loading>(this));
    AdEngine::OnAdLoaded.remove(AdEvent::bind<&AdEventLog::loaded>(this));
    AdEngine::OnSorryPrompt.remove(AdEvent::bind<&AdEventLog::sorry>(this));
    AdEngine::OnInterLoadingAd.remove(AdEvent::bind<&AdEventLog::interLoading>(this));
    AdEngine::OnInterAdLoaded.remove(AdEvent::bind<&AdEventLog::interLoaded>(this));
  }
  AdEventLog(const AdEventLog&) = delete;
};

inline nlohmann::json answers(const std::string& banner, const std::string& inter, const std::string& reward,
                              const std::string& probe = "") {
  return {{"default", {{"banner", banner}, {"inter", inter}, {"reward", reward}, {"probe", probe}}}};
}

// An ad manager on an "Engine" object of its own, pointed at a live server.
// Networks load after 0.1 s and fill unless a test scripts otherwise.
class AdScene {
 public:
  explicit AdScene(const nlohmann::json& rules, std::vector<std::string> settings = {})
      : server(rules), h(options(server.base(), std::move(settings))) {
    engine = h.world().createObject("Engine");
    engine->setSurvivesSceneLoad(true);
    ads = engine->addComponent<AdEngine>();
  }

  AdNetworkSimulation& networks() { return ads->networks(); }

  // Frames paced at real time, so the server's real seconds and the game's
  // clock advance together. Returns the longest frame in wall seconds.
  double pump(double seconds) {
    double longest = 0;
    int n = int(seconds * 60 + 0.5);
    for (int i = 0; i < n; ++i) longest = std::max(longest, frame());
    return longest;
  }
  // Until the configuration requests are all read (or maxSeconds passed).
  bool configured(double maxSeconds = 5) {
    for (int i = 0; i < int(maxSeconds * 60); ++i) {
      frame();
      if (ads->requestsInFlight() == 0 && i > 0) return true;
    }
    return false;
  }
  double frame() {
    auto t0 = std::chrono::steady_clock::now();
    h.frames(1);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::this_thread::sleep_for(std::chrono::microseconds(16667));
    return took;
  }
  int hostCalls(std::string_view method) { return int(h.bridge().countCalls(method)); }

  LiveAdServer server;
  Harness h;
  GameObject* engine = nullptr;
  AdEngine* ads = nullptr;

 private:
  static HarnessOptions options(const std::string& base, std::vector<std::string> extra) {
    HarnessOptions o;
    o.realNetwork = true;
    o.settings = {"adServer=" + base, "ads.requestTimeout=2", "adNetworks.latency=0.1", "adNetworks.latencySpread=0",
                  "adNetworks.videoSeconds=1"};
    for (const char* n : AdNetworkScreen::kNetworks)
      for (const char* k : {".bannerFill=1", ".interstitialFill=1", ".rewardedFill=1"})
        if (std::string(n) != "AppLovin") o.settings.push_back(std::string("adNetworks.") + n + k);
    for (auto& s : extra) o.settings.push_back(std::move(s));
    return o;
  }
};

// Every network code this build knows, for tests of the AdColony and Facebook paths.
inline std::vector<std::string> allNetworks() {
  return {"ads.bannerNetworks=4,5,6", "ads.interstitialNetworks=1,4,5,6,7", "ads.rewardedNetworks=1,4,6"};
}

}  // namespace gm::test
