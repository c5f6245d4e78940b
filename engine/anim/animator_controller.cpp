// The reader for content/animators/*.json (format in animator_controller.h).
#include "engine/anim/animator_controller.h"

#include <cmath>

#include "engine/anim/anim_json.h"

namespace gm {

// The pointer goes into the states vector, so it is good only while that vector is neither changed
// nor destroyed. An unmatched name gives null.
const AnimatorStateDef* AnimatorController::state(std::string_view n) const {
  int i = stateIndex(n);
  return i < 0 ? nullptr : &states[size_t(i)];
}

// Matches the bare name, "Run" and not "Base.Run". The position found is what entry and the
// transitions store, so reordering states afterwards would break them.
int AnimatorController::stateIndex(std::string_view n) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == n) return int(i);
  return -1;
}

int AnimatorController::parameterIndex(std::string_view n) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == n) return int(i);
  return -1;
}

namespace {

using animjson::Node;

// Builds the list shown in error messages: states "Run" and "Jump" give "Run, Jump", and an empty
// list gives "none".
std::string knownNames(const AnimatorController& c, bool states) {
  std::string out;
  size_t n = states ? c.states.size() : c.parameters.size();
  for (size_t i = 0; i < n; ++i)
    out += (out.empty() ? "" : ", ") + (states ? c.states[i].name : c.parameters[i].name);
  return out.empty() ? "none" : out;
}

// Looks only at the states already in c, so readController() has to read them all before the entry
// or any transition. The cast relies on fail() not returning, as -1 would turn into a huge index.
size_t readStateRef(const Node& n, const AnimatorController& c) {
  const std::string& name = n.string();
  int i = c.stateIndex(name);
  if (i < 0) n.fail("unknown state \"" + name + "\" (known: " + knownNames(c, true) + ")");
  return size_t(i);
}

float readNonNegative(const Node& n, std::string_view what) {
  float v = n.number();
  // NaN compares false with 0, so the sign test alone would let it through; isfinite() catches it
  // along with the infinities. Zero is accepted.
  if (!std::isfinite(v) || v < 0) n.fail(std::string(what) + " must be 0 or more");
  return v;
}

AnimatorStateDef readState(const std::string& name, const Node& n, const ClipLookup& clips) {
  n.expectObject("a state {\"clip\": ..., \"speed\": ..., \"loop\": ...}");
  n.allowOnly({"clip", "speed", "loop"});
  // readTransition() compares "from" with this name before it looks at the states, so a state
  // called that could never be named as a source.
  if (name == kAnyStateName) n.fail("\"Any State\" is reserved for transitions from every state");
  // fullStateName() joins layer and state with a dot, so a dot inside the name would make
  // "Base.Run" ambiguous.
  if (name.empty() || name.find('.') != std::string::npos) n.fail("state names must be non-empty and free of '.'");
  AnimatorStateDef s;
  s.name = name;
  if (!n.has("clip")) n.fail("missing \"clip\"");
  Node clipNode = n.member("clip");
  // Calling an empty std::function throws, so without a lookup the clip counts as unknown and is
  // reported like any other.
  s.clip = clips ? clips(clipNode.string()) : nullptr;
  if (!s.clip) clipNode.fail("unknown clip \"" + clipNode.string() + "\"");
  if (n.has("speed")) {
    Node sp = n.member("speed");
    // Zero and negative speeds are accepted; only NaN and the infinities are refused.
    s.speed = sp.number();
    if (!std::isfinite(s.speed)) sp.fail("expected a finite number");
  }
  // The default comes from the clip, so the clip must be resolved first. An explicit "loop" then
  // replaces it, whatever the clip's wrap mode.
  s.loop = s.clip->wrapMode == WrapMode::Loop || s.clip->wrapMode == WrapMode::PingPong;
  if (n.has("loop")) s.loop = n.member("loop").boolean();
  return s;
}

AnimatorTransitionDef readTransition(const Node& n, const AnimatorController& c) {
  n.expectObject("a transition {\"from\": ..., \"to\": ..., \"conditions\": {...}, \"duration\": ...}");
  n.allowOnly({"from", "to", "conditions", "duration", "exitTime"});
  AnimatorTransitionDef t;
  if (!n.has("from")) n.fail("missing \"from\" (a state or \"Any State\")");
  if (!n.has("to")) n.fail("missing \"to\"");
  Node from = n.member("from");
  // "Any State" is tested first because readStateRef() would reject it as unknown. Its marker, -1,
  // cannot clash with a state index, which starts at 0.
  t.from = from.string() == kAnyStateName ? AnimatorTransitionDef::kAnyState : int(readStateRef(from, c));
  t.to = readStateRef(n.member("to"), c);
  if (n.has("conditions")) {
    Node conds = n.member("conditions");
    conds.expectObject("an object of parameter: true/false");
    for (auto it = conds.value().begin(); it != conds.value().end(); ++it) {
      Node cn = conds.member(it.key());
      int p = c.parameterIndex(it.key());
      if (p < 0) cn.fail("unknown parameter \"" + it.key() + "\" (known: " + knownNames(c, false) + ")");
      // The condition keeps the parameter's index instead of its name, so the parameters must be
      // complete, and in their final order, before any transition is read.
      t.conditions.push_back({size_t(p), cn.boolean()});
    }
  }
  // A missing "duration" keeps the struct's 0.25, while an explicit 0 is kept as 0. Exit times
  // above 1 are accepted too.
  if (n.has("duration")) t.duration = readNonNegative(n.member("duration"), "the duration");
  if (n.has("exitTime")) t.exitTime = readNonNegative(n.member("exitTime"), "the exit time");
  // Without either it would fire on every frame.
  if (t.conditions.empty() && !t.exitTime) n.fail("a transition needs \"conditions\", an \"exitTime\" or both");
  return t;
}

AnimatorController readController(const std::string& name, const Node& n, const ClipLookup& clips) {
  n.expectObject("a controller {\"entry\": ..., \"parameters\": {...}, \"states\": {...}, \"transitions\": [...]}");
  n.allowOnly({"layer", "entry", "parameters", "states", "transitions"});
  AnimatorController c;
  c.name = name;
  if (n.has("layer")) {
    Node ln = n.member("layer");
    c.layer = ln.string();
    if (c.layer.empty()) ln.fail("the layer name must not be empty");
  }
  if (n.has("parameters")) {
    Node params = n.member("parameters");
    params.expectObject("an object of parameter: default (true/false)");
    for (auto it = params.value().begin(); it != params.value().end(); ++it)
      c.parameters.push_back({it.key(), params.member(it.key()).boolean()});
  }
  if (!n.has("states")) n.fail("missing \"states\"");
  Node states = n.member("states");
  states.expectObject("an object of states by name");
  if (states.value().empty()) states.fail("a controller needs at least one state");
  for (auto it = states.value().begin(); it != states.value().end(); ++it)
    c.states.push_back(readState(it.key(), states.member(it.key()), clips));
  if (!n.has("entry")) n.fail("missing \"entry\" (the state it starts in)");
  // Entry and transitions refer to states by index, so both are read after the states, whatever
  // order the JSON has them in.
  c.entry = readStateRef(n.member("entry"), c);
  if (n.has("transitions")) {
    Node list = n.member("transitions");
    list.expectArray("a list of transitions");
    // Appended in list order, which is the order of priority.
    for (size_t i = 0; i < list.value().size(); ++i) c.transitions.push_back(readTransition(list.item(i), c));
  }
  return c;
}

}  // namespace

// The states keep the raw pointers that clips returns, so those clips must outlive the
// controllers. An exception from any entry leaves before the return, so the caller gets all the
// controllers or none.
std::vector<AnimatorController> parseAnimatorControllers(std::string_view jsonText, std::string_view fileLabel,
                                                         const ClipLookup& clips) {
  std::vector<AnimatorController> out;
  animjson::forEachNamedEntry(jsonText, fileLabel, "controllers", [&](const std::string& name, const Node& n) {
    out.push_back(readController(name, n, clips));
  });
  return out;
}

// Without a label, the path itself names the file in error messages.
std::vector<AnimatorController> loadAnimatorControllers(const std::string& path, const ClipLookup& clips,
                                                        std::string_view fileLabel) {
  return parseAnimatorControllers(animjson::readTextFile(path),
                                  fileLabel.empty() ? std::string_view(path) : fileLabel, clips);
}

}  // namespace gm
