// Values and errors of the host bridge: the handful of types a call into the
// host (an Android activity, the desktop/web/headless host) can carry, and
// the one error type every bridge failure of ours is reported with.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace gm {

// The monostate is "no value": the result of a method that returns nothing.
using BridgeValue = std::variant<std::monostate, bool, int, float, std::string>;

// Any is not a value type: it marks a parameter or result that takes every type.
enum class BridgeType { None, Bool, Int, Float, String, Any };

BridgeType bridgeTypeOf(const BridgeValue& value);
std::string_view bridgeTypeName(BridgeType type);  // "none", "bool", "int", "float", "string", "any"
// A value as a call log shows it: none, true, 3, 1.5, "text" (quoted, escaped).
std::string describeBridgeValue(const BridgeValue& value);

enum class BridgeFailure {
  MissingClass,   // no host class of that name
  MissingField,   // the class has no static field of that name
  NullField,      // the static field holds no object
  MissingMethod,  // the object has no method of that name
  ArgumentCount,  // wrong number of arguments
  ArgumentType,   // an argument of the wrong type
  ResultType,     // the result is not of the type the caller asked for
};

// Where a failing call was aimed; members the failure got no further than stay empty.
struct BridgeSite {
  std::string className;
  std::string field;
  std::string method;
};

class BridgeError : public std::runtime_error {
 public:
  BridgeError(BridgeFailure failure, const std::string& message, BridgeSite site, int argumentIndex = -1)
      : std::runtime_error(message), failure_(failure), site_(std::move(site)), argumentIndex_(argumentIndex) {}

  BridgeFailure failure() const { return failure_; }
  const BridgeSite& site() const { return site_; }
  // Counts from 0; -1 when the failure is not about one argument.
  int argumentIndex() const { return argumentIndex_; }

 private:
  BridgeFailure failure_;
  BridgeSite site_;
  int argumentIndex_;
};

}  // namespace gm
