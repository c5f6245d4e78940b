// Clip sampling and the reader for content/animations/*.json (format in animation_clip.h).
#include "engine/anim/animation_clip.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

#include "engine/anim/anim_json.h"

namespace gm {

// readWrap compares its cleaned-up text with these spellings, so they must stay lower case and
// free of underscores or the reader could no longer match them.
std::string_view wrapModeName(WrapMode mode) {
  switch (mode) {
    case WrapMode::Once: return "once";
    case WrapMode::Loop: return "loop";
    case WrapMode::PingPong: return "pingpong";
    case WrapMode::ClampForever: return "clampforever";
  }
  // A value outside the four enumerators ends up here and is named like Once.
  return "once";
}

// The keys must be sorted by time, since the segment is found by binary search. With values 30 at
// 0 s and -30 at 0.3 s, time 0.1 gives u = 1/3 and so 30 - 60/3 = 10.
Vec3 sampleKeys(const std::vector<Vec3Key>& keys, float time) {
  if (keys.empty()) return {};
  // Not "time <= front": a time that is not a number would search past the end.
  if (!(time > keys.front().time)) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  // The two returns above leave a time strictly between the first and last key, so the search can
  // yield neither begin nor end. That is what makes both next - 1 and reading next valid.
  auto next = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Vec3Key& k) { return t < k.time; });
  auto prev = next - 1;
  float span = next->time - prev->time;
  float u = span > 0 ? (time - prev->time) / span : 1.f;
  return prev->value + (next->value - prev->value) * u;
}

// std::fmod(x, period), bit for bit, without the library's long division
// for the usual case: a looping clip's time, a few hundred periods in. For
// 0 < x < 2^28 periods the quotient, worked out in double precision, has the
// right whole part (it is off by less than 2^-25, and a quotient that is not
// whole is at least 2^-24 from one, the period having 24 bits); its multiple
// of the period and the difference are exact, and so is the exact remainder
// converted back to float.
float wrapTime(float x, float period) {
  constexpr double kMaxPeriods = double(1 << 28);
  // The tests are negated so that a time or period that is not a number also goes to std::fmod,
  // along with zero, negative and very large times.
  if (!(x > 0) || !(period > 0) || !(double(x) < double(period) * kMaxPeriods)) return std::fmod(x, period);
  const double p = period;
  // For x = 1.5 and period 0.6 the quotient is 2.5, cut to 2, which leaves 1.5 - 1.2 = 0.3. The
  // limit above keeps the quotient well inside int64_t.
  return float(double(x) - double(int64_t(double(x) / p)) * p);  // truncating: the floor of a positive quotient
}

// Returns a time within [0, length] for finite input, whatever the direction of play. Under Loop a
// time of exactly one length maps to 0, so the first pose shows there and not the last.
float AnimationClip::localTime(float playTime, WrapMode mode) const {
  if (length <= 0) return 0;
  switch (mode) {
    case WrapMode::Loop: {
      float t = wrapTime(playTime, length);
      // The remainder keeps the sign of the time, so playing backwards needs a shift: at length
      // 0.6, -0.2 becomes 0.4.
      return t < 0 ? t + length : t;
    }
    case WrapMode::PingPong: {
      // One period is a run forth and back. At length 1, a time of 1.3 lies on the way back and
      // gives 2 - 1.3 = 0.7; -0.3 first becomes 1.7 and then 0.3.
      float t = wrapTime(playTime, 2 * length);
      if (t < 0) t += 2 * length;
      return t <= length ? t : 2 * length - t;
    }
    case WrapMode::Once:
    case WrapMode::ClampForever:
      break;
  }
  return std::clamp(playTime, 0.f, length);
}

// Returns a pointer into the curves vector, so it is good only while that vector is left
// unchanged. Null means no curve has this path.
const AnimationCurve* AnimationClip::curve(std::string_view path) const {
  for (const AnimationCurve& c : curves)
    if (c.path == path) return &c;
  return nullptr;
}

namespace {

using animjson::Node;

WrapMode readWrap(const Node& n) {
  std::string s = n.string();
  // Case and underscores are dropped before comparing, so "Ping_Pong" is read as pingpong. The
  // unsigned char parameter matters because std::tolower is undefined for negative char values.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  s.erase(std::remove(s.begin(), s.end(), '_'), s.end());
  for (WrapMode m : {WrapMode::Once, WrapMode::Loop, WrapMode::PingPong, WrapMode::ClampForever})
    if (s == wrapModeName(m)) return m;
  n.fail("unknown wrap mode \"" + n.string() + "\" (once, loop, pingpong or clampforever)");
}

Vec3 readVec3(const Node& n) {
  if (!n.isVec3()) n.fail("expected [x, y, z]");
  const auto& v = n.value();
  return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

// Gives at least one key, with finite times of 0 or more in strictly increasing order. sampleKeys
// depends on that order and does not check it.
std::vector<Vec3Key> readKeys(const Node& list) {
  list.expectArray("a list of keys [time, [x, y, z]]");
  if (list.value().empty()) list.fail("expected at least one key [time, [x, y, z]]");
  std::vector<Vec3Key> keys;
  for (size_t i = 0; i < list.value().size(); ++i) {
    Node key = list.item(i);
    const auto& v = key.value();
    // The tests run left to right: the array and its size are confirmed before either element is
    // looked at.
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !key.item(1).isVec3())
      key.fail("expected [time, [x, y, z]]");
    float time = v[0].get<float>();
    if (!std::isfinite(time) || time < 0) key.item(0).fail("key times must be 0 or more");
    // The comparison uses the stored floats, so two times that differ in the text but round to the
    // same float are rejected too.
    if (!keys.empty() && time <= keys.back().time)
      key.item(0).fail("key times must increase (" + std::to_string(time) + " follows " +
                       std::to_string(keys.back().time) + ")");
    keys.push_back({time, readVec3(key.item(1))});
  }
  return keys;
}

AnimationCurve readCurve(const Node& n) {
  n.expectObject("a curve {\"path\": ..., \"position\"/\"rotation\": [[time, [x, y, z]], ...]}");
  n.allowOnly({"path", "position", "rotation"});
  AnimationCurve c;
  if (n.has("path")) c.path = n.member("path").string();
  if (n.has("position")) c.position = readKeys(n.member("position"));
  if (n.has("rotation")) c.rotation = readKeys(n.member("rotation"));
  if (c.position.empty() && c.rotation.empty()) n.fail("a curve needs \"position\" or \"rotation\" keys");
  return c;
}

// Keys are in increasing order, so the last one of each list carries its latest time.
float lastKeyTime(const AnimationCurve& c) {
  float t = 0;
  if (!c.position.empty()) t = std::max(t, c.position.back().time);
  if (!c.rotation.empty()) t = std::max(t, c.rotation.back().time);
  return t;
}

AnimationClip readClip(const std::string& name, const Node& n) {
  n.expectObject("a clip {\"length\": ..., \"wrap\": ..., \"curves\": [...]}");
  n.allowOnly({"length", "wrap", "curves"});
  AnimationClip clip;
  clip.name = name;
  if (n.has("wrap")) clip.wrapMode = readWrap(n.member("wrap"));
  float lastKey = 0;
  if (n.has("curves")) {
    Node curves = n.member("curves");
    curves.expectArray("a list of curves");
    for (size_t i = 0; i < curves.value().size(); ++i) {
      Node cn = curves.item(i);
      AnimationCurve c = readCurve(cn);
      // Each list item adds exactly one curve or throws, so index j is the same in clip.curves and
      // in the JSON list. The message can therefore point at the earlier curve.
      for (size_t j = 0; j < clip.curves.size(); ++j)
        if (clip.curves[j].path == c.path)
          cn.fail("the path \"" + c.path + "\" already has a curve (" + curves.item(j).path() +
                  "); put its position and rotation in one curve");
      lastKey = std::max(lastKey, lastKeyTime(c));
      clip.curves.push_back(std::move(c));
    }
  }
  // Handled after the curves because it needs lastKey. A length beyond the last key is allowed:
  // with keys up to 0.6 and length 1, sampleKeys holds the last value for the remaining 0.4 s.
  if (n.has("length")) {
    Node ln = n.member("length");
    clip.length = ln.number();
    if (!std::isfinite(clip.length) || clip.length <= 0) ln.fail("the length must be more than 0 seconds");
    if (lastKey > clip.length)
      ln.fail("a key at " + std::to_string(lastKey) + " s lies beyond the clip length " + std::to_string(clip.length));
  } else {
    clip.length = lastKey;
    // A clip whose single key sits at 0 has no duration of its own, so a still pose must state its
    // length.
    if (clip.length <= 0) n.fail("no \"length\" and no key after 0 to take it from");
  }
  return clip;
}

}  // namespace

// The clips collect in a local vector, so a fault in any one of them throws and the caller
// receives none.
std::vector<AnimationClip> parseAnimationClips(std::string_view jsonText, std::string_view fileLabel) {
  std::vector<AnimationClip> out;
  animjson::forEachNamedEntry(jsonText, fileLabel, "clips",
                              [&](const std::string& name, const Node& n) { out.push_back(readClip(name, n)); });
  return out;
}

std::vector<AnimationClip> loadAnimationClips(const std::string& path, std::string_view fileLabel) {
  return parseAnimationClips(animjson::readTextFile(path), fileLabel.empty() ? std::string_view(path) : fileLabel);
}

}  // namespace gm
