// The animator's state machine step and pose (behaviour described in animator.h).
#include "engine/anim/animator.h"

#include <cmath>
#include <map>

#include "engine/anim/animation_library.h"
#include "engine/core/log.h"

namespace gm {

void Animator::describe(FieldSet<Animator>& f) {
  f.custom("controller", [](Animator& a, const nlohmann::json& v, FieldContext& ctx) {
    if (!v.is_string()) ctx.fail("expected a controller name");
    const std::string& name = v.get_ref<const std::string&>();
    AnimationLibrary* lib = AnimationLibrary::current();
    if (!lib) ctx.fail("no animation library is loaded to look controllers up in");
    const AnimatorController* c = lib->controller(name);
    if (!c) ctx.fail("unknown animator controller \"" + name + "\"");
    a.setController(c);
  });
  f.custom("enabled", [](Animator& a, const nlohmann::json& v, FieldContext& ctx) {
    bool e = true;
    fieldio::read(v, e, ctx);
    a.setEnabled(e);
  });
}

// Puts the state machine back at the entry state with default parameter values, even when the same
// controller is set again. values_ runs parallel to the controller's parameters, so an index from
// parameterIndex fits both.
void Animator::setController(const AnimatorController* controller) {
  controller_ = controller;
  values_.clear();
  bindings_.clear();
  current_ = controller ? controller->entry : 0;
  currentTime_ = nextTime_ = transitionElapsed_ = 0;
  inTransition_ = false;
  if (!controller) return;
  for (const AnimatorParameter& p : controller->parameters) values_.push_back(p.defaultValue);
  // Before start there is nothing to rebind; start calls bindStates itself.
  if (started_) bindStates();
}

// Leaves one binding per state, in state order, because pose indexes bindings_ by state.
void Animator::bindStates() {
  bindings_.clear();
  if (!controller_) return;
  // States sharing a clip share one binding, so a missing path is reported once.
  std::map<const AnimationClip*, size_t> firstUse;
  std::string owner = gameObject().path() + " (Animator)";
  for (size_t i = 0; i < controller_->states.size(); ++i) {
    const AnimationClip* clip = controller_->states[i].clip;
    // emplace leaves an existing entry alone, so it->second is the first state with this clip.
    // That index is below i, so its binding is already in the vector: if states 0 and 2 share a
    // clip, state 2 copies binding 0.
    auto [it, fresh] = firstUse.emplace(clip, i);
    bindings_.push_back(fresh ? blender_.bind(*clip, transform(), owner) : bindings_[it->second]);
  }
}

void Animator::warnOnce(std::string_view what, std::string_view name) const {
  // The kind is part of the key, so a parameter and a state with the same unknown name are each
  // reported.
  std::string key = std::string(what) + ":" + std::string(name);
  if (!warned_.insert(key).second) return;
  Log::warning(gameObject().path() + " (Animator): unknown " + std::string(what) + " \"" + std::string(name) + "\"" +
               (controller_ ? " in controller \"" + controller_->name + "\"" : std::string(" (no controller)")) +
               "; ignored");
}

// readyTransition reads the values without resetting them, so a bool that let a transition through
// stays set until it is changed.
void Animator::setBool(std::string_view name, bool value) {
  int i = controller_ ? controller_->parameterIndex(name) : -1;
  if (i < 0) return warnOnce("parameter", name);
  values_[size_t(i)] = value;
}

bool Animator::getBool(std::string_view name) const {
  int i = controller_ ? controller_->parameterIndex(name) : -1;
  if (i < 0) {
    warnOnce("parameter", name);
    return false;
  }
  return values_[size_t(i)];
}

std::string Animator::currentTransitionName() const {
  if (!inTransition_) return {};
  return controller_->fullStateName(current_) + " -> " +
         controller_->fullStateName(controller_->transitions[transition_].to);
}

std::string Animator::currentStateName() const { return controller_ ? controller_->states[current_].name : ""; }
std::string Animator::currentStateFullName() const { return controller_ ? controller_->fullStateName(current_) : ""; }

std::string Animator::nextStateName() const {
  return inTransition_ ? controller_->states[controller_->transitions[transition_].to].name : "";
}

// Accepts the state name alone or with the layer in front: in layer "Base", "Base.run" is looked
// up as "run". The size test comes first so that reading the character after the layer name stays
// in range.
int Animator::findState(std::string_view name) const {
  if (!controller_) return -1;
  const std::string& layer = controller_->layer;
  if (name.size() > layer.size() && name.substr(0, layer.size()) == layer && name[layer.size()] == '.')
    name.remove_prefix(layer.size() + 1);
  return controller_->stateIndex(name);
}

// During a transition current_ is still the state being left; the target counts only once the
// transition ends.
bool Animator::isInState(std::string_view name) const {
  int i = findState(name);
  return i >= 0 && size_t(i) == current_;
}

// Not wrapped, so 2.5 means halfway through the third pass. exitReached needs this running count
// to tell one loop from the next.
float Animator::normalized(size_t state, float time) const {
  float len = controller_->states[state].clip->length;
  return len > 0 ? time / len : 0.f;
}

float Animator::normalizedTime() const { return controller_ ? normalized(current_, currentTime_) : 0.f; }

// The state's loop flag decides between repeating and holding the end. The clip's own wrap mode
// matters only for a looping state, where it can select PingPong.
float Animator::clipTime(size_t state, float time) const {
  const AnimatorStateDef& s = controller_->states[state];
  WrapMode mode = !s.loop ? WrapMode::ClampForever
                          : (s.clip->wrapMode == WrapMode::PingPong ? WrapMode::PingPong : WrapMode::Loop);
  return s.clip->localTime(time, mode);
}

// Restarts the state even if it is the current one, and drops a running transition without
// blending.
bool Animator::play(std::string_view stateName) {
  int i = findState(stateName);
  if (i < 0) {
    warnOnce("state", stateName);
    return false;
  }
  current_ = size_t(i);
  currentTime_ = 0;
  inTransition_ = false;
  return true;
}

void Animator::start() {
  started_ = true;
  bindStates();
}

bool Animator::exitReached(const AnimatorTransitionDef& t, float before, float now) const {
  if (!t.exitTime) return true;
  float e = *t.exitTime;
  // A looping state passes e once per loop: fire only on the frame it does.
  if (controller_->states[current_].loop && e < 1) return std::floor(now - e) > std::floor(before - e);
  return now >= e;
}

// The first ready entry wins, and transitions from any state come before those of the current
// state, whatever their order in the list.
int Animator::readyTransition(float before, float now) const {
  const auto& list = controller_->transitions;
  auto ready = [&](const AnimatorTransitionDef& t) {
    for (const AnimatorCondition& c : t.conditions)
      if (values_[c.parameter] != c.value) return false;
    return exitReached(t, before, now);
  };
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].from == AnimatorTransitionDef::kAnyState && list[i].to != current_ && ready(list[i])) return int(i);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].from == int(current_) && ready(list[i])) return int(i);
  return -1;
}

void Animator::beginTransition(size_t index) {
  const AnimatorTransitionDef& t = controller_->transitions[index];
  // An instant switch never sets inTransition_, so the duration pose divides by is above 0.
  if (t.duration <= 0) {
    current_ = t.to;
    currentTime_ = 0;
    return;
  }
  inTransition_ = true;
  transition_ = index;
  nextTime_ = 0;
  transitionElapsed_ = 0;
}

void Animator::update() {
  if (!controller_) return;
  const float dt = world().time().deltaTime();
  const auto& states = controller_->states;
  // Taken before the time advances: exitReached compares both ends of this frame's step.
  const float before = normalized(current_, currentTime_);
  // The state being left keeps running during a transition, so its motion does not freeze while it
  // fades out.
  currentTime_ += dt * states[current_].speed;
  if (inTransition_) {
    const AnimatorTransitionDef& t = controller_->transitions[transition_];
    nextTime_ += dt * states[t.to].speed;
    transitionElapsed_ += dt;
    // No other transition is considered until this one is over, and the search resumes on the
    // following frame.
    if (transitionElapsed_ >= t.duration) {
      current_ = t.to;
      // The target keeps the time it gained while fading in, so its motion continues without a
      // jump back to 0.
      currentTime_ = nextTime_;
      inTransition_ = false;
    }
  } else {
    int t = readyTransition(before, normalized(current_, currentTime_));
    if (t >= 0) beginTransition(size_t(t));
  }
  // Times and transitions advance whether or not anything is drawn; only the posing is skipped.
  if (world().renderSettings().drawn) pose();
}

void Animator::pose() {
  // A controller set before start has no bindings yet.
  if (bindings_.empty()) return;
  blender_.begin();
  if (inTransition_) {
    const AnimatorTransitionDef& t = controller_->transitions[transition_];
    // update ends a transition once its duration is reached, so w stays below 1. At 0.1 s of 0.4 s
    // the old state weighs 0.75 and the new one 0.25; on the frame it begins, w is 0.
    float w = transitionElapsed_ / t.duration;
    blender_.add(bindings_[current_], clipTime(current_, currentTime_), 1 - w);
    blender_.add(bindings_[t.to], clipTime(t.to, nextTime_), w);
  } else {
    blender_.add(bindings_[current_], clipTime(current_, currentTime_), 1);
  }
  blender_.apply();
}

}  // namespace gm
