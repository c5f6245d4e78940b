// The host bridge: how the game calls into its host by class name, static
// field and method name, the way a phone build reaches its Android activity.
//
//   bridge.call("com.games.apps.main.MainPanelActivity", "ctx", "hideSplashView");
//   bool in = bridge.callStatic<bool>("com.games.apps.main.MainPanelActivity", "ctx", "isLogin");
//
// Every failure of ours (a missing class, field or method, wrong arguments, a
// result of the wrong type) is a BridgeError; what the host's own method
// throws propagates unchanged. Neither is caught here: a failing host call
// ends the game operation that made it. With recording on, each call, failed
// or not, is kept in a log that tests and the headless host read.
//
// Game thread only: the bridge takes no locks.
#pragma once
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/bridge/bridge_value.h"
#include "engine/bridge/host_object.h"

namespace gm {

struct BridgeCall {
  std::string className;
  std::string field;
  std::string method;
  std::vector<BridgeValue> arguments;
  BridgeValue result;  // none when the method returns nothing or the call failed
  bool failed = false;
  std::string error;   // what() of the failure
};

// "com.x.Y.ctx.submitScore(120, \"Best Score\") -> none", or "... failed: <error>".
std::string describeBridgeCall(const BridgeCall& call);

namespace bridge_detail {

// Call arguments are turned into bridge values at compile time where possible:
// a type that cannot cross the bridge, or an integer that may not fit an int,
// is a compile error rather than a surprise on the host side.
template <class T>
BridgeValue toBridgeValue(T&& value) {
  using Bare = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<Bare, BridgeValue>) {
    return std::forward<T>(value);
  } else if constexpr (std::is_same_v<Bare, bool>) {
    return BridgeValue(value);
  } else if constexpr (std::is_integral_v<Bare>) {
    static_assert(std::numeric_limits<Bare>::min() >= std::numeric_limits<int>::min() &&
                      std::numeric_limits<Bare>::max() <= std::numeric_limits<int>::max(),
                  "a host call argument must fit an int: cast it explicitly");
    return BridgeValue(static_cast<int>(value));
  } else if constexpr (std::is_floating_point_v<Bare>) {
    return BridgeValue(static_cast<float>(value));
  } else if constexpr (std::is_convertible_v<T, std::string_view>) {
    return BridgeValue(std::string(std::string_view(value)));
  } else {
    static_assert(std::is_same_v<Bare, void>,
                  "host call arguments must be bool, an integer, a floating point number or text");
    return {};
  }
}

template <class R>
struct Expected {
  static_assert(std::is_void_v<R> || std::is_same_v<R, bool> || std::is_same_v<R, int> ||
                    std::is_same_v<R, float> || std::is_same_v<R, std::string> || std::is_same_v<R, BridgeValue>,
                "callStatic<R>: R must be void, bool, int, float, std::string or gm::BridgeValue");
  static constexpr BridgeType type() {
    if constexpr (std::is_same_v<R, bool>) return BridgeType::Bool;
    else if constexpr (std::is_same_v<R, int>) return BridgeType::Int;
    else if constexpr (std::is_same_v<R, float>) return BridgeType::Float;
    else if constexpr (std::is_same_v<R, std::string>) return BridgeType::String;
    else return BridgeType::Any;  // void and BridgeValue take whatever comes back
  }
  static R extract(BridgeValue&& value) {
    if constexpr (std::is_void_v<R>) return;
    else if constexpr (std::is_same_v<R, BridgeValue>) return std::move(value);
    else return std::get<R>(std::move(value));  // the bridge has checked the type
  }
};

}  // namespace bridge_detail

class HostBridge {
 public:
  // --- host side: which classes exist and what their static fields hold ---

  // Binds (or rebinds) a class's static field; the class comes into being on first use.
  // A null object leaves the field present but empty, like an activity not yet created.
  void bindStatic(const std::string& className, const std::string& field, std::shared_ptr<HostObject> object);
  void unbindStatic(std::string_view className, std::string_view field);
  void defineClass(const std::string& className);  // a class without static fields
  void removeClass(std::string_view className);
  bool hasClass(std::string_view className) const;
  // The object a static field holds, or null when the class, the field or the object is missing.
  std::shared_ptr<HostObject> staticObject(std::string_view className, std::string_view field) const;

  // --- game side: calls ---

  template <class R = void, class... Args>
  R callStatic(std::string_view className, std::string_view field, std::string_view method, Args&&... args) {
    std::vector<BridgeValue> arguments;
    arguments.reserve(sizeof...(Args));
    (arguments.push_back(bridge_detail::toBridgeValue(std::forward<Args>(args))), ...);
    return bridge_detail::Expected<R>::extract(
        invoke(className, field, method, std::move(arguments), bridge_detail::Expected<R>::type()));
  }

  // A call whose result, if any, is not wanted.
  template <class... Args>
  void call(std::string_view className, std::string_view field, std::string_view method, Args&&... args) {
    callStatic<void>(className, field, method, std::forward<Args>(args)...);
  }

  // The untyped form the templates above come down to. expectedResult Any takes any result.
  BridgeValue invoke(std::string_view className, std::string_view field, std::string_view method,
                     std::vector<BridgeValue> arguments, BridgeType expectedResult = BridgeType::Any);

  // --- the call log ---

  void setRecording(bool on) { recording_ = on; }
  bool recording() const { return recording_; }
  const std::vector<BridgeCall>& calls() const { return calls_; }
  void clearCalls();
  // Calls of this method name on any class, the failed ones included.
  std::size_t countCalls(std::string_view method) const;
  // The latest call of this method name, or null.
  const BridgeCall* lastCall(std::string_view method) const;

 private:
  using StaticFields = std::map<std::string, std::shared_ptr<HostObject>, std::less<>>;

  BridgeValue dispatch(std::string_view className, std::string_view field, std::string_view method,
                       const std::vector<BridgeValue>& arguments, BridgeType expectedResult) const;
  void markFailed(std::size_t slot, std::size_t generation, std::string error);

  std::map<std::string, StaticFields, std::less<>> classes_;
  bool recording_ = false;
  std::vector<BridgeCall> calls_;
  // Bumped by clearCalls, so a call that clears the log from inside the host
  // does not write its outcome into somebody else's entry.
  std::size_t logGeneration_ = 0;
};

}  // namespace gm
