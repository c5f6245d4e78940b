// Animator controllers: the state machine an Animator runs, read from
// content/animators/*.json.
//
//   {"controllers": {"prisoner": {
//      "layer": "Base",                       // optional, names states "Base.Run"
//      "entry": "Run",                        // the state it starts in
//      "parameters": {"jump": false, "slide": false},
//      "states": {"Run":  {"clip": "run", "speed": 1, "loop": true},
//                 "Jump": {"clip": "jump", "loop": false}},
//      "transitions": [
//        {"from": "Run", "to": "Jump", "conditions": {"jump": true}, "duration": 0.1},
//        {"from": "Jump", "to": "Run", "exitTime": 0.9, "duration": 0.2},
//        {"from": "Any State", "to": "Run", "conditions": {"jump": false, "slide": false}}]}}}
//
// A state's "loop" defaults to whether its clip loops; a state that does not loop
// holds its last frame. A transition fires when every condition holds and, with
// an "exitTime", once the source state's normalized time reaches it (for a
// looping source with exitTime below 1, each time a loop passes that point). It
// needs conditions, an exit time or both. "duration" is in seconds (default 0.25).
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animation_clip.h"

namespace gm {

inline constexpr std::string_view kAnyStateName = "Any State";

struct AnimatorParameter {
  std::string name;
  bool defaultValue = false;
};

struct AnimatorStateDef {
  std::string name;
  const AnimationClip* clip = nullptr;
  float speed = 1;
  bool loop = true;
};

struct AnimatorCondition {
  size_t parameter = 0;  // index into parameters
  bool value = true;
};

struct AnimatorTransitionDef {
  static constexpr int kAnyState = -1;
  int from = kAnyState;  // state index, or kAnyState
  size_t to = 0;
  std::vector<AnimatorCondition> conditions;
  float duration = 0.25f;
  std::optional<float> exitTime;  // normalized time of the source state
};

struct AnimatorController {
  std::string name;
  std::string layer = "Base";
  size_t entry = 0;
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorStateDef> states;
  std::vector<AnimatorTransitionDef> transitions;  // file order is priority order

  const AnimatorStateDef* state(std::string_view name) const;
  int stateIndex(std::string_view name) const;      // -1 when missing
  int parameterIndex(std::string_view name) const;  // -1 when missing
  // "Base.Run"
  std::string fullStateName(size_t state) const { return layer + "." + states[state].name; }
};

// Clips are looked up by name while reading; an unknown clip is a ContentError.
using ClipLookup = std::function<const AnimationClip*(std::string_view name)>;

std::vector<AnimatorController> parseAnimatorControllers(std::string_view jsonText, std::string_view fileLabel,
                                                         const ClipLookup& clips);
std::vector<AnimatorController> loadAnimatorControllers(const std::string& path, const ClipLookup& clips,
                                                        std::string_view fileLabel = {});

}  // namespace gm
