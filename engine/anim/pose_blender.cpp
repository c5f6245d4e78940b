/*
 * Samples the curves of bound clips and writes the results to bones as local positions and
 * rotations. bind() gives each animated bone one channel, shared by all bindings of this blender,
 * and the other methods reach bones through those channel numbers. Mixed clips go through begin(),
 * add() and apply(), which sum into the channels and then write. A clip playing alone can skip the
 * sums with applyAlone(), or put off even the sampling with deferAlone(); settle() then does the
 * work for one bone when it is needed.
 */
#include "engine/anim/pose_blender.h"

#include <cmath>
#include <string>

#include "engine/core/log.h"

namespace gm {

namespace {
float dot4(Quat a, Quat b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }

// Adds q (taken on the same hemisphere as ref, so opposite signs do not cancel) times w.
void accumulate(Quat& sum, Quat ref, Quat q, float w) {
  // q and -q are the same rotation, so a negative dot product only means that the signs differ;
  // flipping q lets the two add up.
  if (dot4(ref, q) < 0) q = {-q.w, -q.x, -q.y, -q.z};
  sum = {sum.w + q.w * w, sum.x + q.x * w, sum.y + q.y * w, sum.z + q.z * w};
}

// Whether every key holds the same value, so that sampling gives exactly it at
// any time. Between two keys sampling adds (b - a) * u = +0, which keeps every
// finite value but a negative zero: such curves are sampled as usual.
bool heldValue(const std::vector<Vec3Key>& keys, Vec3& value) {
  if (keys.empty()) return false;
  const Vec3 v = keys.front().value;
  // Infinities are refused as well as negative zero, because infinity minus infinity is NaN and
  // sampling would not give the key back.
  for (float f : {v.x, v.y, v.z})
    if (!std::isfinite(f) || (f == 0 && std::signbit(f))) return false;
  for (const Vec3Key& k : keys)
    if (!sameBits(k.value, v)) return false;
  value = v;
  return true;
}

Quat rotationOf(const ClipBinding::Target& t, Vec3 euler) {
  // The flag is needed besides the comparison: before the first use the cached angles could match
  // by chance while no rotation has been worked out.
  if (!t.rotationCached || !sameBits(euler, t.cachedEuler)) {
    t.cachedEuler = euler;
    t.cachedRotation = Quat::euler(euler);
    t.rotationCached = true;
  }
  return t.cachedRotation;
}
}  // namespace

// The rest pose is taken only when a bone is first seen. Binding further clips to it reuses the
// channel, so a pose some clip has already applied does not become the rest pose. Channels are
// only ever appended, which keeps the numbers held in bindings valid.
size_t PoseBlender::channelFor(Transform& t) {
  auto it = index_.find(&t);
  if (it != index_.end()) return it->second;
  Channel c;
  c.target = &t;
  c.restPosition = t.localPosition();
  c.restRotation = t.localRotation();
  channels_.push_back(c);
  index_.emplace(&t, channels_.size() - 1);
  return channels_.size() - 1;
}

ClipBinding PoseBlender::bind(const AnimationClip& clip, Transform& root, std::string_view owner) {
  ClipBinding b;
  b.clip = &clip;
  for (const AnimationCurve& curve : clip.curves) {
    Transform* t = curve.path.empty() ? &root : root.find(curve.path);
    if (!t) {
      Log::warning(std::string(owner) + ": clip \"" + clip.name + "\" animates \"" + curve.path +
                   "\", which is not below " + root.gameObject().name() + "; that curve is ignored");
      continue;
    }
    ClipBinding::Target target;
    target.curve = &curve;
    target.channel = channelFor(*t);
    target.positionHeld = heldValue(curve.position, target.heldPosition);
    target.rotationHeld = heldValue(curve.rotation, target.heldEuler);
    // Two curves can resolve to one bone. Their samples then have to be summed, so the direct
    // routes are closed to this binding.
    for (const ClipBinding::Target& other : b.targets)
      if (other.channel == target.channel) b.distinctBones = false;
    b.targets.push_back(target);
  }
  return b;
}

void PoseBlender::begin() {
  for (Channel& c : channels_) {
    c.positionCount = c.rotationCount = 0;
    c.positionWeight = c.rotationWeight = 0;
    c.positionSum = {};
    c.rotationSum = {0, 0, 0, 0};
  }
}

void PoseBlender::add(const ClipBinding& binding, float clipTime, float weight) {
  // Returning before the counts go up means a clip at weight 0 leaves its bones untouched, instead
  // of pulling them to the rest pose.
  if (weight <= 0) return;
  for (const ClipBinding::Target& target : binding.targets) {
    Channel& c = channels_[target.channel];
    const AnimationCurve& curve = *target.curve;
    if (!curve.position.empty()) {
      const Vec3 p = target.positionHeld ? target.heldPosition : sampleKeys(curve.position, clipTime);
      c.positionSum += p * weight;
      c.positionWeight += weight;
      ++c.positionCount;
    }
    if (!curve.rotation.empty()) {
      const Vec3 euler = target.rotationHeld ? target.heldEuler : sampleKeys(curve.rotation, clipTime);
      const Quat q = rotationOf(target, euler);
      // The first rotation sets the hemisphere for every later one in this frame, including the
      // rest rotation in apply().
      if (c.rotationCount == 0) c.firstRotation = q;
      accumulate(c.rotationSum, c.firstRotation, q, weight);
      c.rotationWeight += weight;
      c.lastEuler = euler;
      ++c.rotationCount;
    }
  }
}

void PoseBlender::sampleAlone(const ClipBinding::Target& target, float clipTime, float weight, Vec3& position,
                              Vec3& euler) {
  const AnimationCurve& curve = *target.curve;
  if (!curve.position.empty()) {
    const Vec3 p = target.positionHeld ? target.heldPosition : sampleKeys(curve.position, clipTime);
    position = (Vec3{} + p * weight) / weight;  // apply()'s sum of one, as it rounds
  }
  if (!curve.rotation.empty()) euler = target.rotationHeld ? target.heldEuler : sampleKeys(curve.rotation, clipTime);
}

void PoseBlender::applyAlone(const ClipBinding& binding, float clipTime, float weight) {
  // Below full weight the rest pose must be mixed in, which only the summing route does. Written
  // as a negation so that a NaN weight takes that route too.
  if (!(weight >= 1) || !binding.distinctBones) {
    begin();
    add(binding, clipTime, weight);
    apply();
    return;
  }
  for (const ClipBinding::Target& target : binding.targets) {
    Transform& bone = *channels_[target.channel].target;
    Vec3 position, euler;
    sampleAlone(target, clipTime, weight, position, euler);
    if (!target.curve->position.empty()) bone.setLocalPosition(position);
    // Its rotation is worked out when something reads it.
    if (!target.curve->rotation.empty()) bone.setLocalEulerAngles(euler);
  }
}

void PoseBlender::deferAlone(const ClipBinding& binding, float clipTime, float weight) {
  if (!(weight >= 1) || !binding.distinctBones) {
    // applyAlone() writes bones at once, so older deferred poses are settled first and cannot come
    // after it.
    settlePending();
    applyAlone(binding, clipTime, weight);
    return;
  }
  // Valid only while every bone is still waiting. Once settle() has written one, that bone must be
  // deferred again, so the whole loop runs.
  if (pending_ == &binding && settledSinceDeferred_ == 0 && !pendingWatched_) {
    // Out of date already, and nothing watches below them (a watcher added
    // there writes the bone first): the new time is all they need.
    pendingTime_ = clipTime;
    pendingWeight_ = weight;
    return;
  }
  // Another clip's unread bones keep the last pose it gave them.
  if (pending_ != &binding) settlePending();
  // settle() reads these fields, so they are set before any bone is told to call back.
  pending_ = &binding;
  pendingTime_ = clipTime;
  pendingWeight_ = weight;
  settledSinceDeferred_ = 0;
  pendingWatched_ = false;
  for (size_t i = 0; i < binding.targets.size(); ++i) {
    Transform& bone = *channels_[binding.targets[i].channel].target;
    // The slot is the target's index in the binding, which settle() uses to find the curve again.
    bone.deferPose(*this, uint32_t(i));
    pendingWatched_ = pendingWatched_ || bone.watchedAtOrBelow();
  }
}

// Samples at the latest time stored, which may be newer than the one at which the bone was
// deferred. A null pointer marks a channel that the clip has no keys for.
void PoseBlender::settle(Transform& bone, uint32_t slot) {
  ++settledSinceDeferred_;
  const ClipBinding::Target& target = pending_->targets[slot];
  Vec3 position, euler;
  sampleAlone(target, pendingTime_, pendingWeight_, position, euler);
  bone.writeSettledPose(target.curve->position.empty() ? nullptr : &position,
                        target.curve->rotation.empty() ? nullptr : &euler);
}

void PoseBlender::settlePending() {
  if (!pending_) return;
  for (const ClipBinding::Target& target : pending_->targets) channels_[target.channel].target->settlePoseFrom(*this);
  // Cleared only after the loop, since settle() reads pending_ while the bones are being written.
  pending_ = nullptr;
}

void PoseBlender::apply() {
  for (Channel& c : channels_) {
    if (c.positionCount > 0) {
      // Weights 1 and 0.5 on positions 2 and 8 give (2 + 4) / 1.5 = 4. A lone weight of 0.25 on
      // position 4 with rest 0 gives 1 + 0 * 0.75 = 1.
      Vec3 p = c.positionWeight >= 1 ? c.positionSum / c.positionWeight
                                     : c.positionSum + c.restPosition * (1 - c.positionWeight);
      c.target->setLocalPosition(p);
    }
    if (c.rotationCount == 1 && c.rotationWeight >= 1) {
      c.target->setLocalEulerAngles(c.lastEuler, c.firstRotation);  // one clip: its rotation as sampled
    } else if (c.rotationCount > 0) {
      Quat sum = c.rotationSum;
      if (c.rotationWeight < 1) accumulate(sum, c.firstRotation, c.restRotation, 1 - c.rotationWeight);
      // Normalizing also removes the scale of weights that sum to more than 1, so no division is
      // needed as it is for positions.
      c.target->setLocalRotation(sum.normalized());
    }
  }
}

}  // namespace gm
