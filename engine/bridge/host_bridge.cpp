/*
 * Finds a host object by class and static field, checks a call against the method's declared
 * types, runs it and, while recording, logs it. invoke is the entry point: it writes the log
 * entry, hands the call to dispatch, then fills in the result or, through markFailed, the error.
 * dispatch does its lookups and checks in order and throws a BridgeError at the first that fails.
 * Host code may call back into the bridge while it runs, so neither relies on references into the
 * maps or the log after that call.
 */
#include "engine/bridge/host_bridge.h"

namespace gm {

namespace {

std::string joined(std::string_view a, std::string_view b) {
  std::string out(a);
  out += '.';
  out += b;
  return out;
}

// Lists types, not values, for error messages: the arguments 120 and "x" give "int, string".
std::string argumentTypes(const std::vector<BridgeValue>& arguments) {
  std::string out;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i) out += ", ";
    out += bridgeTypeName(bridgeTypeOf(arguments[i]));
  }
  return out;
}

}  // namespace

std::string describeBridgeCall(const BridgeCall& call) {
  std::string out = joined(joined(call.className, call.field), call.method) + '(';
  for (std::size_t i = 0; i < call.arguments.size(); ++i) {
    if (i) out += ", ";
    out += describeBridgeValue(call.arguments[i]);
  }
  out += ')';
  if (call.failed) return out + " failed: " + call.error;
  return out + " -> " + describeBridgeValue(call.result);
}

void HostBridge::bindStatic(const std::string& className, const std::string& field,
                            std::shared_ptr<HostObject> object) {
  // operator[] creates the class if it is new, and insert_or_assign replaces an object already
  // bound. A call running on the old object holds its own shared_ptr, taken in dispatch, so
  // rebinding does not destroy the object under it.
  classes_[className].insert_or_assign(field, std::move(object));
}

// The class stays defined even when its last field goes, so a later call fails with MissingField,
// not MissingClass. Unknown names are ignored.
void HostBridge::unbindStatic(std::string_view className, std::string_view field) {
  auto cls = classes_.find(className);
  if (cls == classes_.end()) return;
  if (auto it = cls->second.find(field); it != cls->second.end()) cls->second.erase(it);
}

// operator[] inserts an empty field map only for a new name; a class that already exists keeps its
// fields.
void HostBridge::defineClass(const std::string& className) { classes_[className]; }

void HostBridge::removeClass(std::string_view className) {
  if (auto it = classes_.find(className); it != classes_.end()) classes_.erase(it);
}

bool HostBridge::hasClass(std::string_view className) const { return classes_.find(className) != classes_.end(); }

std::shared_ptr<HostObject> HostBridge::staticObject(std::string_view className, std::string_view field) const {
  auto cls = classes_.find(className);
  if (cls == classes_.end()) return nullptr;
  auto it = cls->second.find(field);
  return it == cls->second.end() ? nullptr : it->second;
}

BridgeValue HostBridge::invoke(std::string_view className, std::string_view field, std::string_view method,
                               std::vector<BridgeValue> arguments, BridgeType expectedResult) {
  // The flag is read once per call, so a call begun with recording off leaves no entry even if the
  // host turns it on meanwhile.
  if (!recording_) return dispatch(className, field, method, arguments, expectedResult);

  // The entry goes in before the call, so calls the host makes from inside it come after.
  const std::size_t slot = calls_.size();
  // The entry is remembered by index and generation, not by pointer, since nested calls can
  // reallocate calls_. Say slot is 3 and the host clears the log, then makes four recorded calls:
  // index 3 is in range again but belongs to another call, and only the changed generation stops
  // the write.
  const std::size_t generation = logGeneration_;
  calls_.push_back(BridgeCall{std::string(className), std::string(field), std::string(method), arguments, {}, false, {}});
  try {
    // Our own copy of the arguments: the log may grow (and move) while the host runs.
    BridgeValue result = dispatch(className, field, method, arguments, expectedResult);
    if (generation == logGeneration_ && slot < calls_.size()) calls_[slot].result = result;
    return result;
  } catch (const std::exception& e) {
    markFailed(slot, generation, e.what());
    // A bare throw passes on the original exception with its own type; the log keeps only its
    // text.
    throw;
  } catch (...) {
    markFailed(slot, generation, "an exception that is not a std::exception");
    throw;
  }
}

// The entry's result is left alone, so a failed call keeps the empty value it was created with.
void HostBridge::markFailed(std::size_t slot, std::size_t generation, std::string error) {
  if (generation != logGeneration_ || slot >= calls_.size()) return;
  calls_[slot].failed = true;
  calls_[slot].error = std::move(error);
}

// Each name goes into site just before it is looked up, so an error carries the names up to and
// including the one that failed: MissingClass has the class only, MissingMethod all three.
BridgeValue HostBridge::dispatch(std::string_view className, std::string_view field, std::string_view method,
                                 const std::vector<BridgeValue>& arguments, BridgeType expectedResult) const {
  BridgeSite site{std::string(className), {}, {}};
  auto cls = classes_.find(className);
  if (cls == classes_.end()) throw BridgeError(BridgeFailure::MissingClass, "no host class " + site.className, site);

  site.field = field;
  auto slot = cls->second.find(field);
  if (slot == cls->second.end()) {
    throw BridgeError(BridgeFailure::MissingField,
                      "class " + site.className + " has no static field " + site.field, site);
  }
  // A copy, not a reference: the host may rebind or drop the field while its method runs.
  std::shared_ptr<HostObject> object = slot->second;
  const std::string owner = joined(className, field);
  if (!object) throw BridgeError(BridgeFailure::NullField, owner + " holds no host object", site);

  site.method = method;
  std::shared_ptr<const HostMethod> target = object->findMethod(method);
  if (!target) {
    throw BridgeError(BridgeFailure::MissingMethod,
                      owner + " has no method " + site.method + "(" + argumentTypes(arguments) + ")", site);
  }

  const std::string signature = owner + "." + target->signature(method);
  // target->invoke makes the same check, but HostMethod does not know where it is bound; checking
  // here lets the error name the class, field and method.
  if (auto mismatch = target->checkArguments(arguments)) {
    throw BridgeError(mismatch->failure,
                      signature + " called with (" + argumentTypes(arguments) + "): argument index " +
                          std::to_string(mismatch->index) + " " + mismatch->detail,
                      site, mismatch->index);
  }
  // A declared result of the wrong type is refused before the host runs, as a
  // lookup by full signature would be; an untyped result is checked after.
  const BridgeType declared = target->result();
  // For example, callStatic<int> on a method declared void compares None with Int and throws here,
  // before the host method can have any effect.
  if (expectedResult != BridgeType::Any && declared != BridgeType::Any && declared != expectedResult) {
    throw BridgeError(BridgeFailure::ResultType,
                      signature + " returns " + std::string(bridgeTypeName(declared)) + ", but the caller expects " +
                          std::string(bridgeTypeName(expectedResult)),
                      site);
  }

  BridgeValue result = target->invoke(arguments);

  const BridgeType actual = bridgeTypeOf(result);
  // The host method has already run, so its effects stand even when this throws. Nothing is
  // converted: an int result does not satisfy an expected float.
  if (expectedResult != BridgeType::Any && actual != expectedResult) {
    throw BridgeError(BridgeFailure::ResultType,
                      signature + " returned " + std::string(bridgeTypeName(actual)) + ", but the caller expects " +
                          std::string(bridgeTypeName(expectedResult)),
                      site);
  }
  return result;
}

void HostBridge::clearCalls() {
  calls_.clear();
  ++logGeneration_;
}

std::size_t HostBridge::countCalls(std::string_view method) const {
  std::size_t n = 0;
  for (const auto& c : calls_)
    if (c.method == method) ++n;
  return n;
}

// The search runs backwards, and entries are in order of call start, so a nested call of the same
// name is found before the one that made it. The pointer aims into calls_: clearCalls ends its
// life, and so may the next recorded call, which can reallocate the vector.
const BridgeCall* HostBridge::lastCall(std::string_view method) const {
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
    if (it->method == method) return &*it;
  return nullptr;
}

}  // namespace gm
