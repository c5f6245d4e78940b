// The animator: runs an AnimatorController's state machine on an object and
// poses the bones below it with the clips of its states.
//
// Each update the current state's time advances by the scaled game delta times
// the state's speed. Outside a transition the transitions are checked, those
// from "Any State" first, then those from the current state, each group in file
// order; the first whose conditions (and exit time) hold starts. An Any State
// transition never starts into the state already playing. A transition lasts
// its duration in seconds, cross-fading the source clip out and the target's
// (started from its beginning) in; it is not interrupted, and when it ends the
// target is the current state. During a transition currentStateName() is still
// the source and nextStateName() the target; the transition is named after the
// state it actually left ("Base.Slide -> Base.Run", also for Any State ones).
//
// Scene values: "controller" (a name in AnimationLibrary::current()), "enabled".
#pragma once
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animator_controller.h"
#include "engine/anim/pose_blender.h"
#include "engine/content/component_registry.h"
#include "engine/core/object.h"

namespace gm {

class Animator : public Component {
  GM_COMPONENT(Animator)

 public:
  static void describe(FieldSet<Animator>& f);

  // Restarts in the entry state with the parameters at their defaults. The
  // controller must outlive the component (the library's do).
  void setController(const AnimatorController* controller);
  const AnimatorController* controller() const { return controller_; }

  // An unknown parameter is logged once per name and otherwise ignored.
  void setBool(std::string_view name, bool value);
  bool getBool(std::string_view name) const;

  bool isInTransition() const { return inTransition_; }
  // "Base.From -> Base.To"; empty outside a transition.
  std::string currentTransitionName() const;
  bool isTransition(std::string_view name) const { return inTransition_ && currentTransitionName() == name; }

  // "Run" and "Base.Run"; empty without a controller.
  std::string currentStateName() const;
  std::string currentStateFullName() const;
  std::string nextStateName() const;  // the transition's target, else empty
  // Accepts "Run" or "Base.Run".
  bool isInState(std::string_view name) const;
  // Of the current state: 0 at its start, 1 at the end of its clip, 2.5 half-way through a third loop.
  float normalizedTime() const;

  // Jumps straight into a state from its beginning, ending any transition.
  bool play(std::string_view stateName);

  void start() override;
  void update() override;

 private:
  int findState(std::string_view name) const;
  void bindStates();
  float clipTime(size_t state, float time) const;
  float normalized(size_t state, float time) const;
  int readyTransition(float before, float now) const;
  bool exitReached(const AnimatorTransitionDef& t, float before, float now) const;
  void beginTransition(size_t index);
  void pose();
  void warnOnce(std::string_view what, std::string_view name) const;

  const AnimatorController* controller_ = nullptr;
  std::vector<bool> values_;
  std::vector<ClipBinding> bindings_;  // per state
  PoseBlender blender_;
  size_t current_ = 0;
  float currentTime_ = 0;
  bool inTransition_ = false;
  size_t transition_ = 0;
  float nextTime_ = 0;
  float transitionElapsed_ = 0;
  bool started_ = false;
  mutable std::set<std::string, std::less<>> warned_;
};

}  // namespace gm
