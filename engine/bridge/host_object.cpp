/*
 * Checks arguments against a host method's parameter types, runs its stored body, and keeps an
 * object's methods by name. checkArguments reports a mismatch as data: HostMethod::invoke turns it
 * into an exception, while a caller that knows more can word its own. Methods are stored behind
 * shared pointers to const, so removeMethod drops only the map's share.
 */
#include "engine/bridge/host_object.h"

#include <algorithm>
#include <stdexcept>

namespace gm {

std::string HostMethod::signature(std::string_view name) const {
  std::string out(name);
  out += '(';
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    if (i) out += ", ";
    out += bridgeTypeName(parameters_[i]);
  }
  out += ") -> ";
  out += bridgeTypeName(result_);
  return out;
}

// With parameters (int, string), the argument list (5) gives index 1 missing, (5, "a", true) gives
// index 2 extra, and (true) gives a type mismatch at index 0, although an argument is missing too.
std::optional<ArgumentMismatch> HostMethod::checkArguments(std::span<const BridgeValue> arguments) const {
  const std::size_t common = std::min(arguments.size(), parameters_.size());
  // Types first, so a call with one argument too many and a wrong one names the wrong one.
  for (std::size_t i = 0; i < common; ++i) {
    const BridgeType given = bridgeTypeOf(arguments[i]);
    const BridgeType wanted = parameters_[i];
    // Types must match exactly: an int for a float parameter is refused, not converted.
    if (wanted != BridgeType::Any && given != wanted) {
      return ArgumentMismatch{BridgeFailure::ArgumentType, static_cast<int>(i),
                              "is " + std::string(bridgeTypeName(given)) + ", expected " +
                                  std::string(bridgeTypeName(wanted))};
    }
  }
  if (arguments.size() < parameters_.size())
    return ArgumentMismatch{BridgeFailure::ArgumentCount, static_cast<int>(common), "is missing"};
  if (arguments.size() > parameters_.size())
    return ArgumentMismatch{BridgeFailure::ArgumentCount, static_cast<int>(common), "is extra"};
  return std::nullopt;
}

BridgeValue HostMethod::invoke(std::span<const BridgeValue> arguments) const {
  // Bodies built by makeHostMethod index the span and call std::get without checking the count, so
  // this check has to come first.
  if (auto mismatch = checkArguments(arguments)) {
    throw BridgeError(mismatch->failure, "host method argument index " + std::to_string(mismatch->index) + " " +
                                             mismatch->detail,
                      BridgeSite{}, mismatch->index);
  }
  return body_(arguments);
}

void HostObject::add(std::string name, HostMethod method) {
  if (name.empty()) throw std::invalid_argument("a host method needs a name");
  // Tested beforehand because emplace would silently keep the old method on a duplicate name.
  if (methods_.count(name))
    throw std::invalid_argument("host object already has a method named " + name + "; remove it first to replace it");
  methods_.emplace(std::move(name), std::make_shared<const HostMethod>(std::move(method)));
}

void HostObject::removeMethod(std::string_view name) {
  if (auto it = methods_.find(name); it != methods_.end()) methods_.erase(it);
}

bool HostObject::hasMethod(std::string_view name) const { return methods_.find(name) != methods_.end(); }

std::shared_ptr<const HostMethod> HostObject::findMethod(std::string_view name) const {
  auto it = methods_.find(name);
  return it == methods_.end() ? nullptr : it->second;
}

std::vector<std::string> HostObject::methodNames() const {
  std::vector<std::string> names;
  names.reserve(methods_.size());
  // The map iterates in key order, so the names come back sorted.
  for (const auto& [name, method] : methods_) names.push_back(name);
  return names;
}

}  // namespace gm
