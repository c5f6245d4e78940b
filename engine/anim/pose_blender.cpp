#include "engine/anim/pose_blender.h"

#include <string>

#include "engine/core/log.h"

namespace gm {

namespace {
float dot4(Quat a, Quat b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }

// Adds q (taken on the same hemisphere as ref, so opposite signs do not cancel) times w.
void accumulate(Quat& sum, Quat ref, Quat q, float w) {
  if (dot4(ref, q) < 0) q = {-q.w, -q.x, -q.y, -q.z};
  sum = {sum.w + q.w * w, sum.x + q.x * w, sum.y + q.y * w, sum.z + q.z * w};
}
}  // namespace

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
    b.targets.push_back({&curve, channelFor(*t)});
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
  if (weight <= 0) return;
  for (const ClipBinding::Target& target : binding.targets) {
    Channel& c = channels_[target.channel];
    const AnimationCurve& curve = *target.curve;
    if (!curve.position.empty()) {
      c.positionSum += sampleKeys(curve.position, clipTime) * weight;
      c.positionWeight += weight;
      ++c.positionCount;
    }
    if (!curve.rotation.empty()) {
      Vec3 euler = sampleKeys(curve.rotation, clipTime);
      Quat q = Quat::euler(euler);
      if (c.rotationCount == 0) c.firstRotation = q;
      accumulate(c.rotationSum, c.firstRotation, q, weight);
      c.rotationWeight += weight;
      c.lastEuler = euler;
      ++c.rotationCount;
    }
  }
}

void PoseBlender::apply() {
  for (Channel& c : channels_) {
    if (c.positionCount > 0) {
      Vec3 p = c.positionWeight >= 1 ? c.positionSum / c.positionWeight
                                     : c.positionSum + c.restPosition * (1 - c.positionWeight);
      c.target->setLocalPosition(p);
    }
    if (c.rotationCount == 1 && c.rotationWeight >= 1) {
      c.target->setLocalEulerAngles(c.lastEuler, c.firstRotation);  // one clip: its rotation as sampled
    } else if (c.rotationCount > 0) {
      Quat sum = c.rotationSum;
      if (c.rotationWeight < 1) accumulate(sum, c.firstRotation, c.restRotation, 1 - c.rotationWeight);
      c.target->setLocalRotation(sum.normalized());
    }
  }
}

}  // namespace gm
