/*
 * Plays the host activity for the bridge. The constructor fills one HostObject with closures, bind
 * publishes it under the class and field names, and the closures record what they are told in the
 * members the accessors read. A requested sign-in completes only through calls to update. The
 * closures capture this object's address, so it must stay in place while they can be called.
 */
#include "platform/headless/headless_host.h"

#include <stdexcept>

#include "engine/device/device_services.h"
#include "engine/store/key_value_store.h"
#include "game/host/host_activity.h"

namespace gm {

namespace ha = host_activity;

HeadlessHost::HeadlessHost(KeyValueStore* store, DeviceServices* device) : store_(store), device_(device) {
  activity_ = std::make_shared<HostObject>();
  HostObject& a = *activity_;
  // Each method checks the script first, so a scripted failure throws before any effect.
  auto m = [&](std::string_view name, auto body) { a.method(std::string(name), body); };
  m(ha::kIntializeIntertital, [this] { failIfScripted(ha::kIntializeIntertital); });
  m(ha::kLoadInterstital, [this](bool) {
    failIfScripted(ha::kLoadInterstital);
    ++interstitials_;
  });
  m(ha::kSetAdLayout, [this](int, int) { failIfScripted(ha::kSetAdLayout); });
  m(ha::kHideAds, [this](bool hide) {
    failIfScripted(ha::kHideAds);
    bannerShown_ = !hide;
  });
  m(ha::kSetBuildForGplay, [this](const std::string&) { failIfScripted(ha::kSetBuildForGplay); });
  m(ha::kIsLogin, [this] {
    failIfScripted(ha::kIsLogin);
    return script.signedIn;
  });
  m(ha::kOnSignInButtonClicked, [this] {
    failIfScripted(ha::kOnSignInButtonClicked);
    // Starts the countdown only when signed out and none is running, so a second click does not
    // restart it.
    if (!script.signedIn && signInLeft_ < 0 && script.signInSeconds >= 0) signInLeft_ = script.signInSeconds;
  });
  m(ha::kOnShowLeaderboardsRequested, [this] {
    failIfScripted(ha::kOnShowLeaderboardsRequested);
    ++leaderboards_;
  });
  m(ha::kSubmitScoreOnGBoard, [this](int, const std::string&) { failIfScripted(ha::kSubmitScoreOnGBoard); });
  m(ha::kSetAppId, [this](const std::string& id) {
    failIfScripted(ha::kSetAppId);
    appId_ = id;
  });
  m(ha::kShareOption, [this](const std::string& text) {
    failIfScripted(ha::kShareOption);
    shared_ = text;
    return std::string();
  });
  m(ha::kExitActivity, [this] {
    failIfScripted(ha::kExitActivity);
    // Saves before asking the device to quit; either pointer may be null and is then skipped.
    if (store_) store_->save();
    if (device_) device_->quit();
  });
  m(ha::kHideSplashView, [this] {
    failIfScripted(ha::kHideSplashView);
    splash_ = false;
  });
}

void HeadlessHost::bind(HostBridge& bridge) {
  bridge.bindStatic(std::string(ha::kClass), std::string(ha::kField), activity_);
}

void HeadlessHost::update(double seconds) {
  if (signInLeft_ < 0) return;
  signInLeft_ -= seconds;
  // Completion needs a value below zero, which also marks the countdown idle again. With a delay
  // of 0.5 and updates of 0.25, the second reaches 0 and the third signs in.
  if (signInLeft_ < 0) script.signedIn = true;
}

void HeadlessHost::failIfScripted(std::string_view method) const {
  if (script.failing.count(method)) throw std::runtime_error("host: " + std::string(method) + " failed (scripted)");
}

}  // namespace gm
