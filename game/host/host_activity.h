// The host activity: the class the game runs inside on a phone, reached by
// name through the engine's host bridge. Every call reads the static field
// "ctx" afresh; a failure (no bridge, no such class, field or method, or the
// host's own exception) is not caught here and ends the operation that made it.
#pragma once
#include <stdexcept>
#include <string_view>
#include <utility>

#include "engine/bridge/host_bridge.h"
#include "engine/core/world.h"

namespace gm::host_activity {

inline constexpr std::string_view kClass = "com.games.apps.main.MainPanelActivity";
inline constexpr std::string_view kField = "ctx";

// The thirteen methods, as the host spells them.
inline constexpr std::string_view kIntializeIntertital = "IntializeIntertital";
inline constexpr std::string_view kLoadInterstital = "loadInterstital";
inline constexpr std::string_view kSetAdLayout = "setAdLayout";
inline constexpr std::string_view kHideAds = "hideAds";
inline constexpr std::string_view kSetBuildForGplay = "setBuildForGplay";
inline constexpr std::string_view kIsLogin = "isLogin";
inline constexpr std::string_view kOnSignInButtonClicked = "onSignInButtonClicked";
inline constexpr std::string_view kOnShowLeaderboardsRequested = "onShowLeaderboardsRequested";
inline constexpr std::string_view kSubmitScoreOnGBoard = "submitScoreOnGBoard";
inline constexpr std::string_view kSetAppId = "set_AppId";
inline constexpr std::string_view kShareOption = "ShareOption";
inline constexpr std::string_view kExitActivity = "exit_Activity";
inline constexpr std::string_view kHideSplashView = "hideSplashView";

inline HostBridge& bridgeOf(World& world) {
  if (!world.bridge()) throw std::runtime_error("no host bridge: the host activity cannot be reached");
  return *world.bridge();
}

template <class R = void, class... Args>
R call(World& world, std::string_view method, Args&&... args) {
  return bridgeOf(world).callStatic<R>(kClass, kField, method, std::forward<Args>(args)...);
}

}  // namespace gm::host_activity
