// Helpers of the interface scenario tests: tapping a scene object through the
// HUD camera, and reading what is shown.
#pragma once
#include <string>

#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/ui/camera.h"
#include "engine/ui/text_mesh.h"
#include "platform/headless/harness.h"

namespace gm::uitest {

inline constexpr const char* kHudCamera = "HUDMainGroup/HUDCamera";

// The screen pixel at which the HUD camera shows the object's origin.
inline Vec2 screenPointOf(Harness& h, std::string_view path) {
  Camera* cam = h.world().findComponent<Camera>(kHudCamera);
  GameObject* o = h.world().find(path);
  EXPECT_NE(cam, nullptr);
  EXPECT_NE(o, nullptr) << path;
  if (!cam || !o) return {-1, -1};
  Vec3 p = cam->worldToScreenPoint(o->transform().position());
  return {p.x, p.y};
}

// Press on the next frame, release on the one after, then let `settle` frames run.
inline void tapObject(Harness& h, std::string_view path, int settle = 3) {
  h.tap(screenPointOf(h, path));
  h.frames(2 + settle);
}

inline std::string textOf(Harness& h, std::string_view path) {
  TextMesh* t = h.world().findComponent<TextMesh>(path);
  EXPECT_NE(t, nullptr) << path;
  return t ? t->text() : std::string("<no text mesh>");
}

inline float heightOf(Harness& h, std::string_view path) {
  GameObject* o = h.world().find(path);
  EXPECT_NE(o, nullptr) << path;
  return o ? o->transform().position().y : -1.f;
}

inline bool shown(Harness& h, std::string_view path) { return heightOf(h, path) == 0.f; }

}  // namespace gm::uitest
