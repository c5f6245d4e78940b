// Vectors, quaternions, colours and the shared numeric helpers.
// World y is up; a positive yaw turns +x towards -z (rotation matrices are the
// usual right-handed ones). Angles at the API are degrees.
#pragma once
#include <cmath>
#include <cstring>
#include <string_view>

namespace gm {

// The game turns degrees into radians by dividing by 57.3, not by 180/pi; the
// track headings depend on that exact factor, so everything uses these two.
inline constexpr float kDegreesPerRadian = 57.3f;
inline constexpr float degToRad(float degrees) { return degrees / kDegreesPerRadian; }
inline constexpr float radToDeg(float radians) { return radians * kDegreesPerRadian; }

inline constexpr float clamp01(float t) { return t < 0.f ? 0.f : (t > 1.f ? 1.f : t); }
inline constexpr float Lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr bool operator==(const Vec2&) const = default;
  float magnitude() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  constexpr bool operator==(const Vec3&) const = default;
  constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  Vec3 normalized() const {
    float m = magnitude();
    return m > 1e-12f ? *this / m : Vec3{};
  }
  static constexpr Vec3 zero() { return {0, 0, 0}; }
  static constexpr Vec3 one() { return {1, 1, 1}; }
  static constexpr Vec3 up() { return {0, 1, 0}; }
  static constexpr Vec3 right() { return {1, 0, 0}; }
  static constexpr Vec3 forward() { return {0, 0, 1}; }
};

inline constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }
inline constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline constexpr Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline constexpr Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float distance(Vec3 a, Vec3 b) { return (a - b).magnitude(); }
inline constexpr Vec3 Lerp(Vec3 a, Vec3 b, float t) {
  float c = clamp01(t);
  return a + (b - a) * c;
}

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
};

// "#rrggbb" or "#rrggbbaa" (alpha 1 when absent); false, and `out`
// untouched, for anything else.
bool parseHexColor(std::string_view text, Color& out);

// Unit quaternion. Euler angles follow the engine convention: applied z, then x,
// then y (roll, pitch, yaw), each a right-handed rotation about the axis.
struct Quat {
  float w = 1, x = 0, y = 0, z = 0;
  constexpr Quat() = default;
  constexpr Quat(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}

  static Quat axisAngle(Vec3 axis, float degrees);
  static Quat euler(Vec3 degrees);
  static Quat identity() { return {}; }
  // Euler angles in degrees, each in [0, 360).
  Vec3 eulerAngles() const;

  constexpr Quat operator*(Quat q) const {
    return {w * q.w - x * q.x - y * q.y - z * q.z, w * q.x + x * q.w + y * q.z - z * q.y,
            w * q.y - x * q.z + y * q.w + z * q.x, w * q.z + x * q.y - y * q.x + z * q.w};
  }
  // Inline: transforms and colliders call it in their inner loops.
  constexpr Vec3 rotate(Vec3 v) const {
    const Vec3 u{x, y, z};
    const Vec3 t = cross(u, v) * 2.f;
    return v + t * w + cross(u, t);
  }
  constexpr Quat inverse() const { return {w, -x, -y, -z}; }
  Quat normalized() const {
    const float m = std::sqrt(w * w + x * x + y * y + z * z);
    if (m < 1e-12f) return {};
    return {w / m, x / m, y / m, z / m};
  }
  bool operator==(const Quat&) const = default;
};

inline Vec3 operator*(Quat q, Vec3 v) { return q.rotate(v); }

// Bit for bit, so -0 and NaN still count as changes: a cache or a skipped
// set keyed on these must leave exactly what working it out again would.
inline bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }
inline bool sameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }
inline bool sameBits(const Quat& a, const Quat& b) { return std::memcmp(&a, &b, sizeof(Quat)) == 0; }
Quat slerp(Quat a, Quat b, float t);

}  // namespace gm
