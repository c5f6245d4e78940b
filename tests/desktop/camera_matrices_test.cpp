// The renderer's matrices agree with the engine's own camera maths: a world
// point lands on the pixel Camera::worldToScreenPoint names (so taps and
// pictures line up), depth runs -1 at the near plane to +1 at the far one,
// and the model matrix places points as Transform::transformPoint does.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/ui/camera.h"
#include "render/camera_matrices.h"

namespace gm {
namespace {

struct CameraMatricesTest : ::testing::Test {
  World world;
  Camera* cam = nullptr;
  void SetUp() override {
    world.input().setScreen(540, 960);
    cam = world.createObject("Main Camera")->addComponent<Camera>();
    cam->transform().setLocalPosition({3, 12, -40});
    cam->transform().setLocalEulerAngles({15, 25, 5});
    cam->nearClip = 0.5f;
    cam->farClip = 800;
  }
  // Pixel (x, y) and NDC depth through the renderer's matrices.
  Vec3 project(Vec3 p) {
    CameraMatrices m = cameraMatrices(*cam);
    float w = 1;
    Vec3 clip = m.viewProjection.transformPoint(p, &w);
    Vec3 ndc = clip / w;
    return {cam->pixelX() + (ndc.x + 1) * 0.5f * cam->pixelWidth(), cam->pixelY() + (ndc.y + 1) * 0.5f * cam->pixelHeight(),
            ndc.z};
  }
};

TEST_F(CameraMatricesTest, PointsLandWhereTheCameraSaysForBothProjections) {
  const Vec3 points[] = {{0, 0, 0}, {10, 5, 30}, {-20, 0, 100}, {5, -3, 400}};
  for (bool ortho : {false, true}) {
    cam->orthographic = ortho;
    cam->orthographicSize = 30;
    for (ViewportRect vp : {ViewportRect{}, ViewportRect{0.25f, 0.5f, 0.5f, 0.5f}}) {
      cam->viewport = vp;
      for (Vec3 p : points) {
        SCOPED_TRACE(testing::Message() << "ortho " << ortho << " viewport x " << vp.x << " point " << p.x << "," << p.y << "," << p.z);
        Vec3 want = cam->worldToScreenPoint(p);
        ASSERT_GT(want.z, 0);
        Vec3 got = project(p);
        EXPECT_NEAR(got.x, want.x, 0.05f);
        EXPECT_NEAR(got.y, want.y, 0.05f);
        EXPECT_GT(got.z, -1);
        EXPECT_LT(got.z, 1);
      }
    }
  }
}

TEST_F(CameraMatricesTest, DepthSpansNearToFar) {
  const Transform& t = cam->transform();
  for (bool ortho : {false, true}) {
    cam->orthographic = ortho;
    EXPECT_NEAR(project(t.position() + t.forward() * cam->nearClip).z, -1, 1e-3);
    EXPECT_NEAR(project(t.position() + t.forward() * cam->farClip).z, 1, 1e-3);
    // Farther is deeper: the depth test keeps the nearer surface.
    EXPECT_LT(project(t.position() + t.forward() * 50).z, project(t.position() + t.forward() * 60).z);
  }
}

TEST(ModelMatrix, PlacesPointsAsTheTransformDoes) {
  World world;
  GameObject* parent = world.createObject("Parent");
  parent->transform().setLocalPosition({5, 1, -2});
  parent->transform().setLocalEulerAngles({0, 30, 10});
  parent->transform().setLocalScale({2, 2, 2});
  GameObject* child = world.createObject("Child", &parent->transform());
  child->transform().setLocalPosition({1, 2, 3});
  child->transform().setLocalEulerAngles({40, 0, 0});
  child->transform().setLocalScale({1, 3, -1});
  Mat4 m = modelMatrix(child->transform());
  for (Vec3 p : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0.5f, -2, 4}}) {
    Vec3 want = child->transform().transformPoint(p), got = m.transformPoint(p);
    EXPECT_NEAR(got.x, want.x, 1e-4);
    EXPECT_NEAR(got.y, want.y, 1e-4);
    EXPECT_NEAR(got.z, want.z, 1e-4);
  }
  EXPECT_LT(m.det3(), 0);  // one negative axis mirrors
  // Normals stay perpendicular to surfaces under non-uniform scale: the
  // tangent (1, -1, 0) of a 45-degree face with normal (1, 1, 0).
  Quat r = Quat::euler({0, 0, 20});
  Vec3 s{1, 4, 1};
  Mat3 n = normalMatrix(r, s);
  Vec3 normal{n[0] + n[3], n[1] + n[4], n[2] + n[5]};
  Vec3 tangent = modelMatrix({}, r, s).transformPoint({1, -1, 0});
  EXPECT_NEAR(dot(normal, tangent), 0, 1e-5);
}

}  // namespace
}  // namespace gm
