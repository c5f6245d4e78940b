// Animation clips: key-framed local positions and rotations for the bones of a
// model, addressed by their path below the animated object.
//
// Rotations are written as Euler degrees (the engine convention, see math.h) and
// interpolated linearly per angle between keys. That keeps the authored numbers
// exact on a lone clip and lets a key pair spin a wheel through more than 180
// degrees, which a quaternion slerp would take the short way round. Blending
// between clips happens on quaternions (see pose_blender.h).
//
// File format (content/animations/*.json):
//   {"clips": {"run": {"length": 0.6, "wrap": "loop", "curves": [
//       {"path": "Body/LegL", "rotation": [[0, [30, 0, 0]], [0.3, [-30, 0, 0]], [0.6, [30, 0, 0]]]},
//       {"path": "", "position": [[0, [0, 0, 0]], [0.3, [0, 0.1, 0]], [0.6, [0, 0, 0]]]}]}}}
// "path": "" (or no path) is the animated object itself. "length" defaults to the
// last key time; "wrap" is once (default), loop, pingpong or clampforever.
// Keys are [time, [x, y, z]], times increasing and within [0, length].
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace gm {

enum class WrapMode { Once, Loop, PingPong, ClampForever };
std::string_view wrapModeName(WrapMode mode);

struct Vec3Key {
  float time = 0;
  Vec3 value;
};

// std::fmod(x, period), bit for bit (quicker for the times of looping clips).
float wrapTime(float x, float period);

// Linear between keys; before the first key the first value, after the last
// the last. A time that is not a number gives the first value.
Vec3 sampleKeys(const std::vector<Vec3Key>& keys, float time);

struct AnimationCurve {
  std::string path;
  std::vector<Vec3Key> position;  // local position
  std::vector<Vec3Key> rotation;  // local Euler angles, degrees
};

struct AnimationClip {
  std::string name;
  float length = 0;  // seconds, > 0
  WrapMode wrapMode = WrapMode::Once;
  std::vector<AnimationCurve> curves;

  // Where a playing time falls inside the clip under a wrap mode: Loop repeats,
  // PingPong runs back and forth, Once and ClampForever hold the ends.
  float localTime(float playTime, WrapMode mode) const;
  const AnimationCurve* curve(std::string_view path) const;
};

// Throw ContentError naming the file and the JSON path of the first fault.
std::vector<AnimationClip> parseAnimationClips(std::string_view jsonText, std::string_view fileLabel);
std::vector<AnimationClip> loadAnimationClips(const std::string& path, std::string_view fileLabel = {});

}  // namespace gm
