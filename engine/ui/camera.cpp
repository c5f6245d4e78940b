/*
 * Converts between world points and screen pixels, selects the cameras that draw and their order,
 * and reads a camera's fields from scene JSON. The pixel methods scale the viewport fractions by
 * the input's screen size on each call, so a resize needs no update here. Both directions of the
 * projection build on them and on the object's transform. The field readers pass values that would
 * upset this arithmetic, such as a zero field of view, to ctx.fail.
 */
#include "engine/ui/camera.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/world.h"
#include "engine/ui/scene_enum.h"

namespace gm {

using nlohmann::json;

namespace {

constexpr std::array<SceneEnumName<CameraClearFlags>, 4> kClearFlagNames{{
    {"Skybox", CameraClearFlags::Skybox},
    {"SolidColor", CameraClearFlags::SolidColor},
    {"DepthOnly", CameraClearFlags::DepthOnly},
    {"Nothing", CameraClearFlags::Nothing},
}};

// Same factor as the ray: a projection is geometry, not a game angle.
constexpr float kRadiansPerDegree = 3.14159265358979323846f / 180.f;

// The input keeps its screen at 1x1 or more, but a viewport of zero size must
// not divide by zero either.
float atLeastOnePixel(float v) { return v > 1.f ? v : 1.f; }

}  // namespace

bool Camera::drawsFog() const {
  return useFog && world().renderSettings().fog;
}

// With a screen 800 wide, a viewport of x 0.5 and width 0.5 starts at pixel 400 and is 400 wide.
float Camera::pixelX() const { return viewport.x * float(world().input().screenWidth()); }
float Camera::pixelY() const { return viewport.y * float(world().input().screenHeight()); }
float Camera::pixelWidth() const { return atLeastOnePixel(viewport.width * float(world().input().screenWidth())); }
float Camera::pixelHeight() const {
  return atLeastOnePixel(viewport.height * float(world().input().screenHeight()));
}

CameraView Camera::view() const {
  CameraView v;
  v.position = transform().position();
  v.rotation = transform().rotation();
  v.orthographic = orthographic;
  v.fieldOfViewDeg = fieldOfView;
  v.orthographicSize = orthographicSize;
  v.nearClip = nearClip;
  return v;
}

Ray Camera::screenPointToRay(Vec2 pixel) const {
  // The ray maths works on a whole screen; the viewport is that screen.
  Vec2 inViewport{pixel.x - pixelX(), pixel.y - pixelY()};
  // Rounding keeps a width such as 399.9999 at 400 where a plain cast would give 399.
  return gm::screenPointToRay(view(), inViewport, int(std::lround(pixelWidth())), int(std::lround(pixelHeight())));
}

Vec3 Camera::worldToScreenPoint(Vec3 point) const {
  const Transform& t = transform();
  Vec3 local = t.rotation().inverse() * (point - t.position());
  // For perspective this is the half height at distance 1, which is why x and y are divided by
  // depth below; the orthographic one is in world units at every depth.
  float halfHeight = orthographic ? orthographicSize : std::tan(fieldOfView * 0.5f * kRadiansPerDegree);
  float halfWidth = halfHeight * aspect();
  float nx = local.x / halfWidth, ny = local.y / halfHeight;
  if (!orthographic) {
    // A point in the camera's plane has no screen position; keep it finite.
    float z = std::fabs(local.z) > 1e-6f ? local.z : std::copysign(1e-6f, local.z);
    // Behind the camera z is negative and mirrors both coordinates, so callers need the sign of
    // the returned z to tell such points apart.
    nx /= z;
    ny /= z;
  }
  // Maps -1..1 onto the viewport. With a 90 degree view, a point 2 ahead and 1 up has ny = 0.5 and
  // lands at 0.75 of the height. The z returned is the true depth, not the clamped one.
  return {pixelX() + (nx + 1.f) * 0.5f * pixelWidth(), pixelY() + (ny + 1.f) * 0.5f * pixelHeight(), local.z};
}

Camera* Camera::main(const World& world) {
  std::vector<Camera*> cameras;
  world.collect(cameras);
  // The name and the flag rank equally: whichever matching camera was collected first wins.
  for (Camera* c : cameras)
    if (c->isActiveAndEnabled() && (c->isMain || c->gameObject().name() == kMainCameraName)) return c;
  return nullptr;
}

void Camera::allCameras(const World& world, std::vector<Camera*>& out) {
  out.clear();
  world.collect(out);
  std::erase_if(out, [](Camera* c) { return !c->isActiveAndEnabled(); });
  // The sort must be stable, or cameras of equal depth could swap places in the draw order.
  std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
}

void Camera::describe(FieldSet<Camera>& f) {
  f.field("orthographic", &Camera::orthographic);
  f.custom("fieldOfView", [](Camera& c, const json& v, FieldContext& ctx) {
    fieldio::read(v, c.fieldOfView, ctx);
    // The negated test also catches NaN, which fails every comparison. At 0 the half height would
    // be zero and is divided by; near 180 its tangent grows without bound.
    if (!(c.fieldOfView > 0 && c.fieldOfView < 180))
      ctx.fail("expected a vertical field of view between 0 and 180 degrees, got " + v.dump());
  });
  f.custom("orthographicSize", [](Camera& c, const json& v, FieldContext& ctx) {
    fieldio::read(v, c.orthographicSize, ctx);
    if (!(c.orthographicSize > 0)) ctx.fail("expected a positive half height, got " + v.dump());
  });
  f.custom("nearClip", [](Camera& c, const json& v, FieldContext& ctx) {
    fieldio::read(v, c.nearClip, ctx);
    if (!(c.nearClip > 0)) ctx.fail("expected a positive near clip distance, got " + v.dump());
  });
  f.custom("farClip", [](Camera& c, const json& v, FieldContext& ctx) {
    fieldio::read(v, c.farClip, ctx);
    if (!(c.farClip > 0)) ctx.fail("expected a positive far clip distance, got " + v.dump());
  });
  f.field("depth", &Camera::depth);
  f.custom("cullingMask", [](Camera& c, const json& v, FieldContext& ctx) {
    // A bit mask as a whole number (-1 = every layer), or a list of layers.
    if (v.is_array()) {
      uint32_t mask = 0;
      for (const auto& layer : v) {
        if (!layer.is_number_integer() || layer.get<int64_t>() < 0 || layer.get<int64_t>() > 31)
          ctx.fail("expected layers from 0 to 31, got " + v.dump());
        // The list [0, 2] gives 1 + 4 = 5, and an empty list gives 0, so the camera draws no
        // layer. The range check above keeps the shift below the 32 bits of the mask.
        mask |= 1u << layer.get<int>();
      }
      c.cullingMask = mask;
      return;
    }
    if (!v.is_number_integer() || v.get<int64_t>() < -1 || v.get<int64_t>() > int64_t(kAllLayers))
      ctx.fail("expected a layer bit mask (-1 = every layer) or a list of layers, got " + v.dump());
    // The cast wraps -1 to 0xFFFFFFFF, the same mask as kAllLayers.
    c.cullingMask = static_cast<uint32_t>(v.get<int64_t>());
  });
  f.custom("clearFlags", [](Camera& c, const json& v, FieldContext& ctx) {
    c.clearFlags = readSceneEnum<CameraClearFlags>(v, ctx, kClearFlagNames);
  });
  f.field("backgroundColor", &Camera::backgroundColor);
  f.field("useFog", &Camera::useFog);
  f.custom("viewport", [](Camera& c, const json& v, FieldContext& ctx) {
    const char* expected = "expected [x, y, width, height] as fractions of the screen, got ";
    if (!v.is_array() || v.size() != 4) ctx.fail(expected + v.dump());
    float p[4];
    for (size_t i = 0; i < 4; ++i) {
      if (!v[i].is_number()) ctx.fail(expected + v.dump());
      p[i] = v[i].get<float>();
    }
    // Only the size is limited; x and y may be negative, which starts the viewport outside the
    // screen.
    if (p[2] <= 0 || p[3] <= 0) ctx.fail("expected a viewport of positive width and height, got " + v.dump());
    c.viewport = {p[0], p[1], p[2], p[3]};
  });
  f.field("isMain", &Camera::isMain);
}

}  // namespace gm
