// Mixing the poses of several playing clips into the bones they animate.
//
// A clip binds once to the transforms under the animated object. Each frame the
// player calls begin(), add() for every playing clip with its weight, then
// apply(). Per bone and per channel (position, rotation):
//   - weights summing to more than 1 are normalized;
//   - weights summing to less than 1 are topped up with the bone's rest pose
//     (its pose when it was first bound), so a clip fading in starts from there;
//   - a bone no playing clip animates is left alone.
// Rotations mix as a normalized weighted sum of quaternions. A bone driven by one
// clip at full weight gets the sampled Euler angles as they are, so
// localEulerAngles() reads back the authored numbers.
#pragma once
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/anim/animation_clip.h"
#include "engine/core/object.h"

namespace gm {

struct ClipBinding {
  struct Target {
    const AnimationCurve* curve = nullptr;
    size_t channel = 0;
    // A curve whose keys all hold one value samples to it at any time, so it
    // is read once, at binding.
    bool positionHeld = false, rotationHeld = false;
    Vec3 heldPosition, heldEuler;
    // The last angles sampled and their rotation, reused while the angles
    // stay the same bit for bit (a bone at rest, a flat stretch of keys).
    mutable bool rotationCached = false;
    mutable Vec3 cachedEuler;
    mutable Quat cachedRotation;
  };
  const AnimationClip* clip = nullptr;
  std::vector<Target> targets;
  bool distinctBones = true;  // no two targets drive the same bone
};

class PoseBlender final : private PendingPose {
 public:
  PoseBlender() = default;
  PoseBlender(const PoseBlender&) = delete;  // bones hold its address while poses are pending
  PoseBlender& operator=(const PoseBlender&) = delete;

  // Resolves the clip's paths below root. A missing path is logged here, once per
  // binding, and that curve is skipped; owner names the component in the message.
  ClipBinding bind(const AnimationClip& clip, Transform& root, std::string_view owner);

  void begin();
  void add(const ClipBinding& binding, float clipTime, float weight);
  void apply();
  // begin(), add(binding, clipTime, weight), apply() for a frame in which
  // that binding is the only one, with the same result, bit for bit. At full
  // weight each bone takes its sample directly, without the per-bone sums.
  void applyAlone(const ClipBinding& binding, float clipTime, float weight);
  // applyAlone, with each bone's sample taken only when something reads or
  // sets that bone (Transform::deferPose); until then it is out of date, as
  // after any change. The binding must stay where it is, unchanged, until
  // settlePending() or the next pose.
  void deferAlone(const ClipBinding& binding, float clipTime, float weight);
  // Writes every pose deferAlone left unread (before the bindings change or
  // the player stops posing).
  void settlePending();

 private:
  struct Channel {
    Transform* target = nullptr;
    Vec3 restPosition;
    Quat restRotation;
    // this frame's sums
    int positionCount = 0, rotationCount = 0;
    float positionWeight = 0, rotationWeight = 0;
    Vec3 positionSum;
    Quat rotationSum{0, 0, 0, 0};
    Quat firstRotation;
    Vec3 lastEuler;
  };
  size_t channelFor(Transform& t);
  void settle(Transform& t, uint32_t slot) override;
  // The pose a full-weight target gives its bone, as applyAlone sets it.
  static void sampleAlone(const ClipBinding::Target& target, float clipTime, float weight, Vec3& position,
                          Vec3& euler);

  std::vector<Channel> channels_;
  std::unordered_map<const Transform*, size_t> index_;
  // What deferAlone last left pending.
  const ClipBinding* pending_ = nullptr;
  float pendingTime_ = 0, pendingWeight_ = 1;
  uint32_t settledSinceDeferred_ = 0;  // bones written since deferAlone last went through them
  bool pendingWatched_ = false;        // one of them had a watcher at or below it then
};

}  // namespace gm
