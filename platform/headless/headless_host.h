// The host activity of headless runs and tests: it answers the thirteen
// methods from a script and remembers what it was asked; the bridge's call
// log (HostBridge::calls) holds every call with its arguments.
//
//   host.script.signedIn = false;          // "isLogin" answers false ...
//   host.script.signInSeconds = 0.5;       // ... until 0.5 s after "onSignInButtonClicked"
//   host.script.failing.insert("isLogin"); // that method throws
#pragma once
#include <memory>
#include <set>
#include <string>

#include "engine/bridge/host_bridge.h"

namespace gm {

class KeyValueStore;
class DeviceServices;

class HeadlessHost {
 public:
  struct Script {
    bool signedIn = false;
    // A requested sign-in completes this long after the request; negative: never.
    double signInSeconds = 0.5;
    // Methods that throw instead of answering, as a broken host would.
    std::set<std::string, std::less<>> failing;
  };
  Script script;

  HeadlessHost(KeyValueStore* store, DeviceServices* device);
  void bind(HostBridge& bridge);
  void update(double seconds);

  // What the host was told, for tests.
  bool splashShown() const { return splash_; }
  bool bannerShown() const { return bannerShown_; }
  int interstitialsShown() const { return interstitials_; }
  int leaderboardsShown() const { return leaderboards_; }
  const std::string& lastShared() const { return shared_; }
  const std::string& appId() const { return appId_; }

 private:
  void failIfScripted(std::string_view method) const;

  KeyValueStore* store_;
  DeviceServices* device_;
  std::shared_ptr<HostObject> activity_;
  bool splash_ = true, bannerShown_ = false;
  int interstitials_ = 0, leaderboards_ = 0;
  double signInLeft_ = -1;
  std::string shared_, appId_;
};

}  // namespace gm
