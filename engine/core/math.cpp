#include "engine/core/math.h"

namespace gm {

namespace {
// The true factor is used for quaternion maths; only game-facing conversions
// use the 57.3 helper.
constexpr float kPi = 3.14159265358979323846f;
constexpr float kRad = kPi / 180.f;

float wrap360(float a) {
  a = std::fmod(a, 360.f);
  if (a < 0) a += 360.f;
  if (a >= 360.f) a -= 360.f;
  return a;
}
}  // namespace

namespace {
// A turn about a unit axis; inline so that euler() keeps its sums in registers.
inline Quat unitAxisAngle(Vec3 n, float degrees) {
  float h = degrees * kRad * 0.5f;
  float s = std::sin(h);
  return {std::cos(h), n.x * s, n.y * s, n.z * s};
}
}  // namespace

bool parseHexColor(std::string_view t, Color& out) {
  if ((t.size() != 7 && t.size() != 9) || t[0] != '#') return false;
  auto digit = [](char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  float v[4] = {0, 0, 0, 1};
  for (size_t i = 1, k = 0; i < t.size(); i += 2, ++k) {
    int hi = digit(t[i]), lo = digit(t[i + 1]);
    if (hi < 0 || lo < 0) return false;
    v[k] = float(hi * 16 + lo) / 255.f;
  }
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

Quat Quat::axisAngle(Vec3 axis, float degrees) {
  const float m2 = axis.sqrMagnitude();
  return unitAxisAngle(m2 == 1.f ? axis : axis.normalized(), degrees);
}

Quat Quat::euler(Vec3 d) {
  // Most game rotations turn about one axis (yaw above all): skip the others.
  Quat q;
  if (d.y != 0) q = unitAxisAngle({0, 1, 0}, d.y);
  if (d.x != 0) q = q * unitAxisAngle({1, 0, 0}, d.x);
  if (d.z != 0) q = q * unitAxisAngle({0, 0, 1}, d.z);
  return q;
}

Vec3 Quat::eulerAngles() const {
  // Inverse of euler(): R = Ry * Rx * Rz.
  float sinX = 2.f * (w * x - y * z);
  sinX = sinX > 1.f ? 1.f : (sinX < -1.f ? -1.f : sinX);
  float ex = std::asin(sinX);
  float ey, ez;
  if (std::fabs(sinX) < 0.99999f) {
    ey = std::atan2(2.f * (x * z + w * y), 1.f - 2.f * (x * x + y * y));
    ez = std::atan2(2.f * (x * y + w * z), 1.f - 2.f * (x * x + z * z));
  } else {
    // Gimbal lock: fold roll into yaw.
    ey = std::atan2(-2.f * (x * z - w * y), 1.f - 2.f * (y * y + z * z));
    ez = 0;
  }
  return {wrap360(ex / kRad), wrap360(ey / kRad), wrap360(ez / kRad)};
}

Quat slerp(Quat a, Quat b, float t) {
  t = clamp01(t);
  float d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  if (d < 0) {
    b = {-b.w, -b.x, -b.y, -b.z};
    d = -d;
  }
  if (d > 0.9995f) {
    Quat r{a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    return r.normalized();
  }
  float th = std::acos(d);
  float s = std::sin(th);
  float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
  return {a.w * wa + b.w * wb, a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb};
}

}  // namespace gm
