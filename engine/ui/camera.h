// A camera: what part of the scene is drawn, onto which part of the screen,
// and in what order. It looks along its object's forward (+z) with up (+y)
// up the screen and right (+x) to the screen's right. Pixels count from the
// bottom-left corner of the screen, whose size comes from the world's input.
//
// Scene values: "orthographic", "fieldOfView" (vertical degrees),
// "orthographicSize" (half the view height), "nearClip", "farClip", "depth",
// "cullingMask" (layer bits; -1 = every layer), "clearFlags" ("Skybox",
// "SolidColor", "DepthOnly", "Nothing"), "backgroundColor", "useFog",
// "viewport" ([x, y, w, h], 0..1 of the screen), "isMain".
#pragma once
#include <cstdint>
#include <vector>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "engine/physics/ray.h"

namespace gm {

enum class CameraClearFlags { Skybox, SolidColor, DepthOnly, Nothing };

// A part of the screen, each value a fraction of the screen's size.
struct ViewportRect {
  float x = 0, y = 0, width = 1, height = 1;
  bool operator==(const ViewportRect&) const = default;
};

class Camera : public Component {
  GM_COMPONENT(Camera)

 public:
  static constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
  static constexpr std::string_view kMainCameraName = "Main Camera";

  bool orthographic = false;
  float fieldOfView = 60;
  float orthographicSize = 5;
  float nearClip = 0.3f;
  float farClip = 1000;
  float depth = 0;  // draw order: lower first
  uint32_t cullingMask = kAllLayers;
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  Color backgroundColor{0.19f, 0.3f, 0.47f, 0};
  // Whether this camera shows the world's fog (RenderSettings hold its colour
  // and range); a camera for the interface turns it off.
  bool useFog = true;
  ViewportRect viewport;
  bool isMain = false;

  bool draws(int layer) const { return layer >= 0 && layer < 32 && ((cullingMask >> layer) & 1u) != 0; }
  // Fog for this camera: on in the world and wanted here.
  bool drawsFog() const;

  // The viewport in pixels on the world's current screen.
  float pixelX() const;
  float pixelY() const;
  float pixelWidth() const;
  float pixelHeight() const;
  float aspect() const { return pixelWidth() / pixelHeight(); }

  CameraView view() const;
  // The ray through a screen pixel (origin bottom-left).
  Ray screenPointToRay(Vec2 pixel) const;
  // Screen pixel (x, y, origin bottom-left) of a world point, and in z its
  // distance in front of the camera along forward (negative: behind it).
  Vec3 worldToScreenPoint(Vec3 world) const;

  // The first active, enabled camera on an object named "Main Camera" or
  // marked isMain; null when there is none.
  static Camera* main(const World& world);
  // Every active, enabled camera, in draw order (depth, then scene order).
  static void allCameras(const World& world, std::vector<Camera*>& out);

  static void describe(FieldSet<Camera>& f);
};

}  // namespace gm
