// Scene-facing drawing data, checked without any renderer: shape recipes and
// their meshes, the camera's screen maths and selection, materials shared
// between renderers, text versions and the characters a glyph atlas needs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content/component_registry.h"
#include "engine/content/content_error.h"
#include "engine/core/world.h"
#include "engine/shapes/shape_mesh.h"
#include "engine/ui/camera.h"
#include "engine/ui/light.h"
#include "engine/ui/material.h"
#include "engine/ui/mesh_renderer.h"
#include "engine/ui/text_mesh.h"
#include "engine/ui/drawable_components.h"

namespace gm {
namespace {

using nlohmann::json;

// Default absolute tolerance for values of about unit size. Checks on larger coordinates or
// accumulated distances pass a looser one of their own.
constexpr float kEps = 1e-4f;

// Compares component by component with non-fatal checks, so a failure shows which axes are off and
// the test carries on.
void expectNear(Vec3 a, Vec3 b, float eps = kEps) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// The second argument is the location that a recipe error would be prefixed with; the geometry
// checks don't look at it.
MeshPtr shape(const char* recipe) { return buildShapeMesh(json::parse(recipe), "test.json: /mesh"); }

// Looks a corner up through the index list, so it works whether or not triangles share vertices.
// There is no bounds check: triangle must be below triangleCount() and corner from 0 to 2.
Vec3 vertex(const Mesh& m, size_t triangle, int corner) { return m.positions[m.indices[triangle * 3 + corner]]; }

// Volume enclosed by a closed mesh (divergence theorem); positive only when
// every triangle is wound outwards, and right only when no face is missing.
float enclosedVolume(const Mesh& m) {
  // Sums the signed volume of the tetrahedron between the origin and each triangle. For a closed
  // mesh the parts outside the solid cancel, so the origin need not lie inside it: the box moved
  // to [3, -2, 1] still gives 1.5 * 1.5 * 1.5 = 3.375.
  float v = 0;
  for (size_t t = 0; t < m.triangleCount(); ++t)
    v += dot(vertex(m, t, 0), cross(vertex(m, t, 1), vertex(m, t, 2))) / 6.f;
  return v;
}

// ---- shape recipes ---------------------------------------------------------

struct CountCase {
  const char* recipe;
  size_t triangles;
};

TEST(UiDataShapes, TriangleCountsAndFlatVertices) {
  // The counts follow from the recipes. A cylinder has two triangles per segment on its side and
  // one per segment on each cap, so 7 segments give 14 + 7 + 7 = 28. A pointed cone has one per
  // segment on its side and one on its base (9 + 9 = 18), while a topRadius brings back the
  // cylinder's 4 per segment (5 * 4 = 20). A sphere has 2 * segments * (rings - 1), so 4 rings and
  // 6 segments give 36. A strip has two per stretch between points, so 4 points give 6.
  const CountCase cases[] = {
      {R"({"shape": "box"})", 12},
      {R"({"shape": "cylinder", "segments": 7})", 28},
      {R"({"shape": "cone", "segments": 9})", 18},
      {R"({"shape": "cone", "segments": 5, "topRadius": 0.2})", 20},
      {R"({"shape": "wedge"})", 8},
      {R"({"shape": "ramp", "size": [2, 1, 4]})", 8},
      {R"({"shape": "sphere", "rings": 4, "segments": 6})", 36},
      {R"({"shape": "sphere", "rings": 2, "segments": 3})", 6},
      {R"({"shape": "quad"})", 2},
      {R"({"shape": "plane", "size": [10, 4]})", 2},
      {R"({"shape": "strip", "points": [[0,0,0],[0,0,1],[1,0,2],[2,0,2]], "width": 1})", 6},
      {R"({"shape": "compound", "parts": [{"shape": "box"}, {"shape": "quad"}]})", 14},
  };
  for (const auto& c : cases) {
    // Adds the recipe to the failure messages in this iteration, since the assertions themselves
    // don't say which case they belong to.
    SCOPED_TRACE(c.recipe);
    MeshPtr m = shape(c.recipe);
    // Fatal, because the loops below depend on the mesh being the expected one. It leaves the
    // whole test, so the recipes after a wrong count are not checked.
    ASSERT_EQ(m->triangleCount(), c.triangles);
    // Flat shading: three vertices of its own per triangle, each attribute per vertex.
    EXPECT_EQ(m->positions.size(), m->indices.size());
    // The attribute arrays run parallel to positions: one index selects the position, normal, uv
    // and colour of a vertex.
    EXPECT_EQ(m->normals.size(), m->positions.size());
    EXPECT_EQ(m->uvs.size(), m->positions.size());
    EXPECT_EQ(m->colors.size(), m->positions.size());
    for (size_t t = 0; t < m->triangleCount(); ++t) {
      // The normal at the first corner stands for the triangle; the other two corners are compared
      // with it below.
      Vec3 n = m->normals[m->indices[t * 3]];
      EXPECT_NEAR(n.magnitude(), 1.f, kEps);
      // The winding agrees with the normal, so back-face culling keeps the front.
      Vec3 wound = cross(vertex(*m, t, 1) - vertex(*m, t, 0), vertex(*m, t, 2) - vertex(*m, t, 0)).normalized();
      expectNear(wound, n);
      // Equal normals at the three corners are what makes the shading flat; a smoothed normal
      // would differ from corner to corner on a curved shape.
      expectNear(m->normals[m->indices[t * 3 + 1]], n);
      expectNear(m->normals[m->indices[t * 3 + 2]], n);
    }
  }
}

struct SolidCase {
  const char* recipe;
  // Expected volume. A value that is not positive means no exact figure is given, and the test
  // then requires just a volume above zero, as for the sphere.
  float volume;
};

TEST(UiDataShapes, ClosedShapesFaceOutwardsAndEncloseTheirVolume) {
  const float kPi = 3.14159265f;
  // Area of a regular n-sided polygon inscribed in a circle of radius r, because a cylinder with
  // few segments holds noticeably less than a round one. For n = 8 and r = 2 it is 0.5 * 8 * 4 *
  // sin(45°), about 11.31, so the height of 3 gives about 33.94 where a true cylinder has 37.70.
  // The cone takes a third of base times height.
  auto prism = [&](int n, float r) { return 0.5f * float(n) * r * r * std::sin(2 * kPi / float(n)); };
  const SolidCase cases[] = {
      {R"({"shape": "box", "size": [2, 3, 4]})", 24.f},
      {R"({"shape": "box", "size": 1.5, "offset": [3, -2, 1], "rotation": [10, 20, 30]})", 3.375f},
      {R"({"shape": "cylinder", "radius": 2, "height": 3, "segments": 8})", prism(8, 2) * 3},
      {R"({"shape": "cylinder", "radius": 1, "height": 5, "segments": 6, "axis": "x"})", prism(6, 1) * 5},
      {R"({"shape": "cylinder", "radius": 1, "height": 5, "segments": 6, "axis": "z"})", prism(6, 1) * 5},
      {R"({"shape": "cone", "radius": 1, "height": 3, "segments": 10})", prism(10, 1) * 3 / 3},
      {R"({"shape": "wedge", "size": [2, 1, 4]})", 4.f},
      {R"({"shape": "sphere", "radius": 1, "rings": 5, "segments": 7})", -1.f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recipe);
    MeshPtr m = shape(c.recipe);
    // The tolerance is relative, a thousandth of the volume: 0.024 for the box of 24. One
    // inward-facing or absent triangle changes the sum and shows up here.
    if (c.volume > 0) EXPECT_NEAR(enclosedVolume(*m), c.volume, 1e-3f * c.volume);
    else EXPECT_GT(enclosedVolume(*m), 0.f);
    // Convex and outward: no vertex lies in front of any face.
    for (size_t t = 0; t < m->triangleCount(); ++t) {
      // Takes the plane of each face and measures every vertex against it; a positive distance
      // means the vertex is in front. This holds for convex solids alone, so a concave shape can't
      // be added to the table above.
      Vec3 a = vertex(*m, t, 0), n = m->normals[m->indices[t * 3]];
      for (Vec3 p : m->positions) ASSERT_LE(dot(n, p - a), 1e-3f) << "triangle " << t;
    }
  }
}

TEST(UiDataShapes, BoxSizeFaceColoursAndCylinderAxis) {
  MeshPtr box = shape(R"({"shape": "box", "size": [2, 4, 6], "color": "#000000",
                          "faceColors": {"top": [1, 0, 0], "front": "#00ff00"}})");
  for (size_t i = 0; i < box->positions.size(); ++i) {
    // Sizes are full extents centred on the origin, so [2, 4, 6] puts the corners at 1, 2 and 3 on
    // either side.
    Vec3 p = box->positions[i], n = box->normals[i];
    EXPECT_FLOAT_EQ(std::fabs(p.x), 1.f);
    EXPECT_FLOAT_EQ(std::fabs(p.y), 2.f);
    EXPECT_FLOAT_EQ(std::fabs(p.z), 3.f);
    // Top is the face towards +y and front the one towards +z. The four faces without an entry in
    // faceColors fall back to the recipe's color, here black.
    Color want = n.y > 0.5f ? Color{1, 0, 0, 1} : (n.z > 0.5f ? Color{0, 1, 0, 1} : Color{0, 0, 0, 1});
    EXPECT_EQ(box->colors[i], want) << "normal " << n.x << "," << n.y << "," << n.z;
  }

  // With axis x the height runs along x, so the pipe spans -2 to 2 there and its radius is
  // measured in the y-z plane.
  MeshPtr pipe = shape(R"({"shape": "cylinder", "radius": 0.5, "height": 4, "axis": "x"})");
  for (Vec3 p : pipe->positions) {
    EXPECT_LE(std::fabs(p.x), 2.f + kEps);
    // An upper bound rather than an equality, since cap vertices may lie inside the rim.
    EXPECT_LE(std::sqrt(p.y * p.y + p.z * p.z), 0.5f + kEps);
  }
  // The bounds above would also accept a pipe that is too short, so at least one vertex has to
  // reach the end at x = 2.
  bool reachesEnd = false;
  for (Vec3 p : pipe->positions) reachesEnd |= std::fabs(p.x - 2.f) < kEps;
  EXPECT_TRUE(reachesEnd);
}

TEST(UiDataShapes, QuadsFaceTheirWay) {
  // A quad without a facing looks towards -z and a plane towards +y, so a plane lies flat as a
  // floor.
  EXPECT_EQ(shape(R"({"shape": "quad"})")->normals[0], (Vec3{0, 0, -1}));
  EXPECT_EQ(shape(R"({"shape": "plane"})")->normals[0], (Vec3{0, 1, 0}));
  MeshPtr wall = shape(R"({"shape": "quad", "size": [3, 2], "facing": "right"})");
  EXPECT_EQ(wall->normals[0], (Vec3{1, 0, 0}));
  // Facing right turns the quad into the plane x = 0: its width of 3 spans z from -1.5 to 1.5 and
  // its height of 2 spans y from -1 to 1.
  for (Vec3 p : wall->positions) {
    EXPECT_FLOAT_EQ(p.x, 0.f);
    EXPECT_FLOAT_EQ(std::fabs(p.z), 1.5f);  // width runs across the face
    EXPECT_FLOAT_EQ(std::fabs(p.y), 1.f);
  }
}

TEST(UiDataShapes, StraightStripHasExactEdgesAndUvsAlongIt) {
  // Width 2 puts the edges at x = -1 and x = 1. With uvLength 2 the texture repeats every two
  // units, so the points at z = 0, 4 and 10 carry v = 0, 2 and 5.
  MeshPtr m = shape(R"({"shape": "strip", "points": [[0,0,0],[0,0,4],[0,0,10]], "width": 2, "uvLength": 2})");
  ASSERT_EQ(m->triangleCount(), 4u);
  for (size_t i = 0; i < m->positions.size(); ++i) {
    Vec3 p = m->positions[i];
    EXPECT_FLOAT_EQ(std::fabs(p.x), 1.f);
    EXPECT_FLOAT_EQ(p.y, 0.f);
    EXPECT_FLOAT_EQ(m->uvs[i].x, p.x > 0 ? 1.f : 0.f);  // u: 0 on the left, 1 on the right
    EXPECT_FLOAT_EQ(m->uvs[i].y, p.z / 2.f);
    EXPECT_EQ(m->normals[i], (Vec3{0, 1, 0}));
  }
}

TEST(UiDataShapes, BentStripFollowsItsCentrePoints) {
  // The path climbs, turns and descends, so slope and bends are both covered. Its stretches are
  // about 10.05, 10 and 8.06 long, which puts the points at distances 0, 10.05, 20.05 and 28.11.
  const std::vector<Vec3> centre = {{0, 0, 0}, {0, 1, 10}, {6, 1, 18}, {14, 0, 18}};
  json points = json::array();
  for (Vec3 p : centre) points.push_back({p.x, p.y, p.z});
  // The recipe has no uvLength, and v then equals the distance itself, which lets the loop below
  // find the vertices of a point by their v.
  MeshPtr m = buildShapeMesh({{"shape", "strip"}, {"points", points}, {"width", 3}}, "t");
  float travelled = 0;
  for (size_t i = 0; i < centre.size(); ++i) {
    SCOPED_TRACE(i);
    // The distance is measured in three dimensions, so a climb counts towards v as well.
    if (i > 0) travelled += distance(centre[i - 1], centre[i]);
    // The two edge vertices at this point carry v = distance travelled.
    Vec3 left{}, right{};
    int found = 0;
    for (size_t k = 0; k < m->positions.size(); ++k) {
      // The points lie several units apart along the path, so this narrow window can't pick up
      // vertices of a neighbouring point.
      if (std::fabs(m->uvs[k].y - travelled) > 1e-3f) continue;
      (m->uvs[k].x < 0.5f ? left : right) = m->positions[k];
      // Triangles don't share vertices, so the same edge position turns up several times. The
      // copies are expected to be equal, and the last one seen is kept.
      ++found;
    }
    ASSERT_GE(found, 2);
    expectNear((left + right) * 0.5f, centre[i], 1e-3f);
    // The edges stay exactly the strip's width apart at bends too; the corner is not widened to
    // keep the stretches at full width.
    EXPECT_NEAR(distance(left, right), 3.f, 1e-3f);
    EXPECT_NEAR(left.y, right.y, 1e-5f);  // level across its width
  }
  // Keeps the surface facing up, within 60 degrees of vertical, on slopes and through both turns.
  for (Vec3 n : m->normals) EXPECT_GT(n.y, 0.5f);
}

TEST(UiDataShapes, CompoundMergesPartsWithTheirOffsetsRotationsAndColours) {
  MeshPtr m = shape(R"({"shape": "compound", "color": [0, 0, 1], "offset": [0, 1, 0], "parts": [
      {"shape": "box", "offset": [10, 0, 0], "color": "#ff0000"},
      {"shape": "quad", "rotation": [0, 90, 0], "offset": [0, 0, 5]}]})");
  // 12 triangles from the box and 2 from the quad. Fatal, because the loops below split the
  // vertices at 36, which is 12 * 3.
  ASSERT_EQ(m->triangleCount(), 14u);
  // The box's 36 vertices come first.
  for (size_t i = 0; i < 36; ++i) {
    // The box has the default size of 1, so its x lies half a unit either side of its own offset
    // of 10.
    EXPECT_NEAR(std::fabs(m->positions[i].x - 10.f), 0.5f, kEps);
    // The recipe gives the box no y offset; the centre at y = 1 comes from the compound's offset,
    // which is added to that of the part.
    EXPECT_NEAR(std::fabs(m->positions[i].y - 1.f), 0.5f, kEps);
    EXPECT_EQ(m->colors[i], (Color{1, 0, 0, 1}));
  }
  // The quad is turned (its -z normal now points -x), then moved (not turned).
  for (size_t i = 36; i < m->positions.size(); ++i) {
    expectNear(m->normals[i], {-1, 0, 0});
    // This is where the order shows: had the offset been turned along with the quad, [0, 0, 5]
    // would have ended up on the x axis, 5 units from here.
    EXPECT_NEAR(m->positions[i].x, 0.f, kEps);
    EXPECT_NEAR(std::fabs(m->positions[i].z - 5.f), 0.5f, kEps);
    EXPECT_EQ(m->colors[i], (Color{0, 0, 1, 1}));  // inherited from the compound
  }
}

TEST(UiDataShapes, CacheSharesIdenticalRecipes) {
  ShapeMeshCache cache;
  MeshPtr a = cache.get(json::parse(R"({"shape": "cylinder", "radius": 0.3, "segments": 10})"), "a.json: /m");
  // The same settings in another order and from another file. Neither the key order nor the
  // location may take part in the cache key.
  MeshPtr b = cache.get(json::parse(R"({"segments": 10, "radius": 0.3, "shape": "cylinder"})"), "b.json: /m");
  MeshPtr c = cache.get(json::parse(R"({"shape": "cylinder", "radius": 0.4, "segments": 10})"), "c.json: /m");
  // Compares the pointers, so this asks for the same mesh object and not just equal geometry.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(cache.size(), 2u);
  // A recipe that fails to build must not leave an entry behind, hence the unchanged size
  // afterwards.
  EXPECT_THROW(cache.get(json::parse(R"({"shape": "cylinder", "radius": 0})"), "d.json: /m"), ContentError);
  EXPECT_EQ(cache.size(), 2u);
}

struct ErrorCase {
  const char* recipe;
  // Location handed to the builder, which extends it with the path of the offending setting.
  const char* where;
  // Text that has to occur somewhere in the error. Most cases leave out the file name or the tail,
  // so the wording after the quoted part may change freely.
  const char* message;
};

TEST(UiDataShapes, RecipeErrorsNameThePathAndWhatWasExpected) {
  const char* coin = "templates/Coin.json: /components/1/mesh";
  // Beyond plain bad values, some cases pin less obvious rules. A strip point straight above the
  // previous one is refused, since a vertical stretch gives no horizontal direction to lay the
  // width across. Errors inside a compound carry the index of the part. A location ending in the
  // root "/" must give "/radius", without a doubled slash.
  const ErrorCase cases[] = {
      {R"({"shape": "cylinder", "radius": -1})", coin,
       "templates/Coin.json: /components/1/mesh/radius: expected a positive number, got -1"},
      {R"({"shape": "blob"})", coin, "/mesh/shape: expected a shape name"},
      {R"({"radius": 1})", coin, "/mesh/shape: missing"},
      {R"([1, 2])", coin, "templates/Coin.json: /components/1/mesh: expected a shape recipe"},
      {R"({"shape": "box", "sise": 2})", coin, "/mesh/sise: unknown setting for a \"box\" shape (known: "},
      {R"({"shape": "box", "size": [1, 0, 1]})", coin, "/mesh/size: expected a positive number or [x, y, z]"},
      {R"({"shape": "box", "color": "red"})", coin, "/mesh/color: expected a colour"},
      {R"({"shape": "box", "faceColors": {"topp": [1, 1, 1]}})", coin, "/mesh/faceColors/topp: unknown setting"},
      {R"({"shape": "cylinder", "segments": 2})", coin, "/mesh/segments: expected a whole number from 3 to 256"},
      {R"({"shape": "cylinder", "axis": "w"})", coin, "/mesh/axis: expected one of \"x\" \"y\" \"z\""},
      {R"({"shape": "quad", "facing": "sideways"})", coin, "/mesh/facing: expected one of"},
      {R"({"shape": "strip", "points": [[0,0,0],[0,0,1]]})", coin, "/mesh/width: expected a positive number"},
      {R"({"shape": "strip", "points": [[0,0,0]], "width": 1})", coin, "/mesh/points: expected a list of at least two"},
      {R"({"shape": "strip", "points": [[0,0,0],[0,0,1],[0,3,1]], "width": 1})", coin,
       "/mesh/points/2: expected a point apart horizontally"},
      {R"({"shape": "strip", "points": [[0,0,0],[0,0]], "width": 1})", coin, "/mesh/points/1: expected [x, y, z]"},
      {R"({"shape": "compound", "parts": []})", coin, "/mesh/parts: expected a non-empty list"},
      {R"({"shape": "compound", "parts": [{"shape": "box"}, {"shape": "sphere", "rings": 1}]})", coin,
       "/mesh/parts/1/rings: expected a whole number from 2 to 128"},
      {R"({"shape": "sphere", "radius": 0})", "Patch.json: /", "Patch.json: /radius: expected a positive number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recipe);
    try {
      buildShapeMesh(json::parse(c.recipe), c.where);
      // Reached when the recipe was accepted, which would otherwise let the case pass without
      // checking anything.
      ADD_FAILURE() << "no error";
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// ---- scene values ------------------------------------------------------------

// Reads scene values the way the content loader does, through the registry.
class SceneValues : public FieldContext {
 public:
  // Registers the drawable component types, without which apply() would find no readers. The world
  // is kept by reference and has to outlive this object.
  explicit SceneValues(World& w) : world_(w) { registerDrawableComponents(registry_); }
  // Builds the location from path_, which apply() sets before it calls a reader, so an error names
  // the key being read.
  std::string where() const override { return "scene.json: " + path_; }
  // Scene values in these tests must not refer to other objects; a value that does is reported as
  // a failure.
  void resolveObject(std::string, std::function<void(GameObject*)>) override { fail("no references here"); }
  const ObjectTemplate* findTemplate(std::string_view) override { return nullptr; }
  // Goes through one cache per SceneValues, so components filled by the same instance share the
  // mesh of identical recipes.
  MeshPtr mesh(const json& recipe) override { return cache_.get(recipe, where()); }
  World& world() override { return world_; }

  template <class T>
  void apply(T& component, const char* values) {
    // Looks the type up by its registered name, as scene data would. The ASSERT checks in here
    // leave apply() alone; the calling test carries on after them.
    const ComponentType* type = registry_.find(T::kTypeName);
    ASSERT_NE(type, nullptr);
    // Kept in a named variable because items() refers to the object it iterates; calling it on a
    // temporary in the loop header would leave that reference dangling.
    const json parsed = json::parse(values);
    // The json type iterates its keys in sorted order, not in the order written. A reader that
    // throws ends the loop, so values of earlier keys have already been applied by then.
    for (auto& [key, value] : parsed.items()) {
      path_ = "/components/0/" + key;
      auto reader = type->fields.find(key);
      ASSERT_NE(reader, type->fields.end()) << T::kTypeName << " has no scene value " << key;
      reader->second(component, value, *this);
    }
  }
  // The ContentError message, or "" when the values were read.
  template <class T>
  std::string error(T& component, const char* values) {
    try {
      apply(component, values);
    } catch (const ContentError& e) {
      return e.what();
    }
    return "";
  }

 private:
  World& world_;
  ComponentRegistry registry_;
  ShapeMeshCache cache_;
  // Path of the value being read, such as /components/0/mesh; it keeps the last key after apply()
  // returns.
  std::string path_;
};

// ---- camera ------------------------------------------------------------------

class UiDataCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    // An 800 by 600 screen has its centre at (400, 300) and an aspect of 4/3; the pixel figures in
    // the camera tests rest on this.
    world.input().setScreen(800, 600);
    object = world.createObject("Main Camera");
    object->transform().setPosition({1, 2, 3});
    // Pitch and yaw are both non-zero, so a mixed-up axis or sign can't go unnoticed as it might
    // with a camera aligned to the world.
    object->transform().setEulerAngles({20, 35, 0});
    camera = object->addComponent<Camera>();
  }
  // Has to be declared before scene, which takes a reference to it on construction; members are
  // initialised in this order.
  World world;
  SceneValues scene{world};
  GameObject* object = nullptr;
  Camera* camera = nullptr;
};

TEST_F(UiDataCamera, CullingMaskFromTheScene) {
  EXPECT_TRUE(camera->draws(0));
  EXPECT_TRUE(camera->draws(31));
  // Layers run from 0 to 31, one per bit of the mask. Numbers outside that range are answered with
  // false instead of being used as a shift count.
  EXPECT_FALSE(camera->draws(32));
  EXPECT_FALSE(camera->draws(-1));

  // A number is taken as the mask itself: 5 is binary 101, so layers 0 and 2 are drawn.
  scene.apply(*camera, R"({"cullingMask": 5})");
  EXPECT_TRUE(camera->draws(0));
  EXPECT_FALSE(camera->draws(1));
  EXPECT_TRUE(camera->draws(2));
  EXPECT_FALSE(camera->draws(3));

  // A list holds layer numbers rather than bits, and it replaces the earlier mask instead of
  // adding to it.
  scene.apply(*camera, R"({"cullingMask": [3, 31]})");
  EXPECT_EQ(camera->cullingMask, (1u << 3) | (1u << 31));

  // -1 has every bit set and is accepted as the usual way to write all layers.
  scene.apply(*camera, R"({"cullingMask": -1})");
  for (int layer = 0; layer < 32; ++layer) EXPECT_TRUE(camera->draws(layer)) << layer;

  // 8589934592 is 2 to the power 33, too large for 32 bits; it has to be refused, not cut down to
  // an empty mask.
  EXPECT_NE(scene.error(*camera, R"({"cullingMask": 8589934592})").find("/cullingMask: expected a layer bit mask"),
            std::string::npos);
  EXPECT_NE(scene.error(*camera, R"({"cullingMask": [32]})").find("expected layers from 0 to 31"), std::string::npos);
}

TEST_F(UiDataCamera, RayThroughTheCentrePixelFollowsForward) {
  // In perspective the rays start at the camera position, not on the near plane.
  Ray ray = camera->screenPointToRay({400, 300});
  expectNear(ray.origin, {1, 2, 3});
  expectNear(ray.direction, object->transform().forward());

  camera->orthographic = true;
  camera->nearClip = 0.5f;
  ray = camera->screenPointToRay({400, 300});
  // In an orthographic view the ray starts on the near plane, here 0.5 ahead of the camera.
  expectNear(ray.origin, Vec3{1, 2, 3} + object->transform().forward() * 0.5f);
  expectNear(ray.direction, object->transform().forward());
}

TEST_F(UiDataCamera, OrthographicSizeIsHalfTheViewHeight) {
  // A size of 4 makes the view 8 units high over 600 pixels, which is 75 pixels per unit in both
  // directions.
  scene.apply(*camera, R"({"orthographic": true, "orthographicSize": 4, "nearClip": 1})");
  const Transform& t = object->transform();
  // Top centre is 4 up; the right edge is 4 * 800/600 to the right.
  expectNear(camera->screenPointToRay({400, 600}).origin, t.position() + t.up() * 4 + t.forward());
  expectNear(camera->screenPointToRay({800, 300}).origin, t.position() + t.right() * (4 * 800.f / 600.f) + t.forward());
  // One unit right and two down gives x = 400 + 75 = 475 and y = 300 - 150 = 150, as screen y
  // grows upwards. The z of 7 is the distance along forward from the camera, not from the near
  // plane.
  expectNear(camera->worldToScreenPoint(t.position() + t.up() * -2 + t.right() * 1 + t.forward() * 7),
             {400 + 400 * (1 / (4 * 800.f / 600.f)), 300 - 150, 7}, 1e-2f);
}

TEST_F(UiDataCamera, WorldToScreenPointAndTheRayAgree) {
  const Vec3 points[] = {{4, 1, 20}, {-3, 5, 9}, {1, 2, 3.5f}};
  for (bool ortho : {false, true}) {
    // Runs both projections with the full screen and with a viewport that is offset and scaled,
    // since the two conversions must apply the same rectangle in opposite directions.
    for (ViewportRect rect : {ViewportRect{}, ViewportRect{0.5f, 0.25f, 0.5f, 0.5f}}) {
      camera->orthographic = ortho;
      camera->viewport = rect;
      for (Vec3 p : points) {
        SCOPED_TRACE(::testing::Message() << "ortho " << ortho << " viewport x " << rect.x);
        Vec3 s = camera->worldToScreenPoint(p);
        // The z of a screen point is the depth along the view axis, not the straight-line distance
        // to the point.
        EXPECT_NEAR(s.z, dot(p - object->transform().position(), object->transform().forward()), 1e-3f);
        Ray ray = camera->screenPointToRay({s.x, s.y});
        // The point lies on the ray through its own pixel.
        Vec3 toPoint = p - ray.origin;
        // Projects the point onto the ray and expects to get the point back. The dot product is a
        // distance along the ray only if its direction has unit length.
        expectNear(ray.point(dot(toPoint, ray.direction)), p, 2e-3f);
      }
    }
  }
  // Straight ahead lands in the middle of the viewport.
  camera->orthographic = false;
  // The right half of the screen covers x from 400 to 800, so its middle is at 600; at full height
  // the middle stays at 300.
  camera->viewport = {0.5f, 0, 0.5f, 1};
  Vec3 ahead = camera->worldToScreenPoint(object->transform().position() + object->transform().forward() * 10);
  EXPECT_NEAR(ahead.x, 600.f, 1e-2f);
  EXPECT_NEAR(ahead.y, 300.f, 1e-2f);
}

TEST_F(UiDataCamera, MainCameraAndDrawOrder) {
  auto add = [&](const char* name, float depth) {
    Camera* c = world.createObject(name)->addComponent<Camera>();
    c->depth = depth;
    return c;
  };
  Camera* ui = add("UI Camera", 5);
  Camera* sky = add("Sky Camera", -2);
  // Given the lowest depth on purpose: if disabled cameras were counted, this one would head the
  // list.
  Camera* off = add("Off Camera", -5);
  off->setEnabled(false);
  camera->depth = 0;
  EXPECT_EQ(Camera::main(world), camera);

  std::vector<Camera*> order;
  Camera::allCameras(world, order);
  // Ascending depth, -2, 0, 5, although the cameras were created in a different order.
  EXPECT_EQ(order, (std::vector<Camera*>{sky, camera, ui}));

  // Deactivating the object takes its camera out just as disabling the component does. No other
  // camera steps in as the main one until a scene value marks it.
  object->setActive(false);
  EXPECT_EQ(Camera::main(world), nullptr);
  scene.apply(*ui, R"({"isMain": true})");
  EXPECT_EQ(Camera::main(world), ui);
  // The vector still holds the three cameras from before, so the call has to replace its contents,
  // not append to them.
  Camera::allCameras(world, order);
  EXPECT_EQ(order, (std::vector<Camera*>{sky, ui}));
}

TEST_F(UiDataCamera, SceneValuesAndFog) {
  scene.apply(*camera, R"({"fieldOfView": 45, "clearFlags": "solid_color", "backgroundColor": "#102030",
                           "viewport": [0, 0.5, 1, 0.5], "useFog": true, "depth": 3, "farClip": 300})");
  EXPECT_FLOAT_EQ(camera->fieldOfView, 45.f);
  EXPECT_EQ(camera->clearFlags, CameraClearFlags::SolidColor);
  EXPECT_EQ(camera->viewport, (ViewportRect{0, 0.5f, 1, 0.5f}));
  // The aspect is that of the viewport in pixels: 800 wide and half of 600 high.
  EXPECT_FLOAT_EQ(camera->aspect(), 800.f / 300.f);
  // Names match regardless of case, spaces and underscores, so "Depth Only" and "solid_color" both
  // work. A shortened name such as "Sky" below does not.
  scene.apply(*camera, R"({"clearFlags": "Depth Only"})");
  EXPECT_EQ(camera->clearFlags, CameraClearFlags::DepthOnly);

  // Fog needs both switches: the world's fog setting and the camera's own useFog.
  EXPECT_FALSE(camera->drawsFog());  // the world's fog is off
  world.renderSettings().fog = true;
  EXPECT_TRUE(camera->drawsFog());
  scene.apply(*camera, R"({"useFog": false})");
  EXPECT_FALSE(camera->drawsFog());

  std::string bad = scene.error(*camera, R"({"clearFlags": "Sky"})");
  EXPECT_NE(bad.find("scene.json: /components/0/clearFlags: expected one of \"Skybox\", \"SolidColor\""),
            std::string::npos)
      << bad;
  EXPECT_NE(scene.error(*camera, R"({"fieldOfView": 0})").find("field of view"), std::string::npos);
  EXPECT_NE(scene.error(*camera, R"({"viewport": [0, 0, 1]})").find("/viewport: expected [x, y, width, height]"),
            std::string::npos);
}

// ---- materials and renderers --------------------------------------------------

class UiDataMaterial : public ::testing::Test {
 protected:
  // The library is global and outlives a single test, so it is emptied before and after; a named
  // material left over would otherwise win over the definition in the next test.
  void SetUp() override { MaterialLibrary::global().clear(); }
  void TearDown() override { MaterialLibrary::global().clear(); }
  MeshRenderer* renderer(const char* name, const char* values) {
    auto* r = world.createObject(name)->addComponent<MeshRenderer>();
    scene.apply(*r, values);
    return r;
  }
  World world;
  SceneValues scene{world};
};

TEST_F(UiDataMaterial, RenderersShareANamedMaterial) {
  MeshRenderer* body = renderer("Body", R"({"material": "Character", "mesh": {"shape": "box"}})");
  MeshRenderer* head = renderer("Head", R"({"material": "Character", "mesh": {"shape": "box"}})");
  ASSERT_NE(body->material(), nullptr);
  EXPECT_EQ(body->material(), head->material());
  EXPECT_EQ(body->mesh, head->mesh);  // identical recipes, one mesh
  EXPECT_EQ(body->material(), MaterialLibrary::global().find("Character").get());

  // The version lets a user of the material notice changes by comparing numbers. It is read
  // through one renderer and changed through the other to show that both see the same object.
  uint64_t before = head->material()->version();
  body->material()->setMainTexture("skin_gold");
  EXPECT_EQ(head->material()->texture(Material::kMainTexture), "skin_gold");
  EXPECT_EQ(head->sharedMaterial()->mainTexture(), "skin_gold");
  EXPECT_GT(head->material()->version(), before);

  // Setting what is already there is not a change; clearing is.
  before = head->material()->version();
  // "_MainTex" names the same slot that setMainTexture() fills, so this writes a value that is
  // already there.
  body->material()->setTexture("_MainTex", "skin_gold");
  EXPECT_EQ(head->material()->version(), before);
  body->material()->setTexture("_MainTex", "");
  EXPECT_EQ(head->material()->mainTexture(), "");
  EXPECT_GT(head->material()->version(), before);

  // A unique copy leaves the others alone.
  Material& own = head->makeMaterialUnique();
  // Changes the copy and then checks that the shared material keeps its default colour.
  own.setColor({1, 0, 0, 1});
  EXPECT_NE(head->material(), body->material());
  EXPECT_EQ(body->material()->color(), Color{});
  EXPECT_NE(own.version(), body->material()->version());
}

TEST_F(UiDataMaterial, ColourOrTextureOnTheRendererMakesAnOwnInstance) {
  // Sets up the shared material first, so that the renderers below have a texture to carry over
  // into their own instances.
  MaterialLibrary::global().getOrCreate("Coin")->setMainTexture("coin_tex");
  // Key order must not matter: "color" sorts before "material" in the file.
  for (const char* values : {R"({"material": "Coin", "color": [1, 1, 0]})", R"({"color": [1, 1, 0], "material": "Coin"})"}) {
    SCOPED_TRACE(values);
    MeshRenderer* r = renderer("Coin", values);
    EXPECT_TRUE(r->hasOwnMaterial());
    EXPECT_NE(r->material(), MaterialLibrary::global().find("Coin").get());
    EXPECT_EQ(r->material()->color(), (Color{1, 1, 0, 1}));
    EXPECT_EQ(r->material()->mainTexture(), "coin_tex");
  }
  // The colour went into the renderers' instances; the library's material must not have picked it
  // up.
  EXPECT_EQ(MaterialLibrary::global().find("Coin")->color(), Color{});

  // A material written as an object without a name also belongs to its renderer alone.
  MeshRenderer* plain = renderer("Plain", R"({"material": {"color": "#ff0000", "texture": "bricks"}})");
  EXPECT_TRUE(plain->hasOwnMaterial());
  EXPECT_EQ(plain->material()->mainTexture(), "bricks");
  // With no material in the scene values, the renderer uses the library's shared default.
  MeshRenderer* unnamed = renderer("Unnamed", R"({"castShadows": false})");
  EXPECT_EQ(unnamed->material(), MaterialLibrary::global().find(MeshRenderer::kDefaultMaterial).get());
  EXPECT_FALSE(unnamed->castShadows);
}

TEST_F(UiDataMaterial, FirstDefinitionOfANamedMaterialWins) {
  MeshRenderer* a = renderer("A", R"({"material": {"name": "Sign", "texture": "sign_a", "color": [0, 1, 0]}})");
  a->material()->setMainTexture("sign_script");  // a script changes the shared material
  // The name already exists, so b joins that material and its own texture setting is ignored.
  // Applying it would undo the change made by the script.
  MeshRenderer* b = renderer("B", R"({"material": {"name": "Sign", "texture": "sign_a"}})");
  EXPECT_EQ(a->material(), b->material());
  EXPECT_EQ(b->material()->mainTexture(), "sign_script");
  EXPECT_EQ(b->material()->color(), (Color{0, 1, 0, 1}));

  auto* r = world.createObject("Bad")->addComponent<MeshRenderer>();
  EXPECT_NE(scene.error(*r, R"({"material": {"name": "X", "shine": 1}})").find("unknown material setting \"shine\""),
            std::string::npos);
  EXPECT_NE(scene.error(*r, R"({"material": 3})").find("/material: expected a material name"), std::string::npos);
  // The location joins the scene path from where() with the setting inside the recipe, so a bad
  // mesh can be traced from the scene file.
  EXPECT_NE(scene.error(*r, R"({"mesh": {"shape": "cone", "height": -1}})")
                .find("scene.json: /components/0/mesh/height: expected a positive number"),
            std::string::npos);
}

// ---- text and lights -------------------------------------------------------------

TEST(UiDataText, ChangesBumpTheVersion) {
  World world;
  SceneValues scene(world);
  auto* text = world.createObject("Score")->addComponent<TextMesh>();
  EXPECT_EQ(text->font(), "DejaVuSans-Bold");

  uint64_t v0 = text->version();
  text->setText("0");
  uint64_t v1 = text->version();
  EXPECT_GT(v1, v0);
  // An unchanged text keeps its version, so whatever is rebuilt on a version change is left alone.
  text->setText("0");  // the score label sets its text every frame
  EXPECT_EQ(text->version(), v1);
  text->setColor({1, 0, 0, 1});
  EXPECT_GT(text->version(), v1);

  uint64_t v2 = text->version();
  scene.apply(*text, R"({"text": "Best", "fontSize": 32, "characterSize": 0.1, "anchor": "MiddleCenter",
                         "alignment": "center", "font": "DejaVuSans"})");
  EXPECT_GT(text->version(), v2);
  EXPECT_EQ(text->text(), "Best");
  EXPECT_EQ(text->fontSize(), 32);
  EXPECT_EQ(text->anchor(), TextAnchor::MiddleCenter);
  EXPECT_EQ(text->alignment(), TextAlignment::Center);
  // Anchor names are matched as loosely as the camera's clear flags.
  scene.apply(*text, R"({"anchor": "lower_right"})");
  EXPECT_EQ(text->anchor(), TextAnchor::LowerRight);

  // "Middle" is just the start of some anchor names, so it is refused and the message lists the
  // choices.
  std::string bad = scene.error(*text, R"({"anchor": "Middle"})");
  EXPECT_NE(bad.find("/anchor: expected one of \"UpperLeft\""), std::string::npos) << bad;
  EXPECT_NE(bad.find("\"LowerRight\""), std::string::npos) << bad;
  EXPECT_NE(scene.error(*text, R"({"fontSize": -2})").find("/fontSize: expected a font size"), std::string::npos);
}

TEST(UiDataText, CharactersUsedByEveryTextMesh) {
  World world;
  world.createObject("Score")->addComponent<TextMesh>()->setText("Score: 10\n");
  GameObject* hidden = world.createObject("Hidden");
  hidden->addComponent<TextMesh>()->setText("Größe 1\xff");  // ends in a byte that is not UTF-8
  hidden->setActive(false);  // may be shown later, so its glyphs are needed too

  // Sorted code points, each once; no newline.
  EXPECT_EQ(textMeshCharacters(world), U" 01:GSceor\u00DF\u00F6\uFFFD");
}

TEST(UiDataLight, ShinesAlongItsForwardAxis) {
  World world;
  SceneValues scene(world);
  GameObject* sun = world.createObject("Sun");
  sun->transform().setEulerAngles({50, -30, 0});
  auto* light = sun->addComponent<Light>();
  scene.apply(*light, R"({"type": "Directional", "color": [1, 0.9, 0.8], "intensity": 1.2})");
  // The direction is the way the light travels, away from the sun, and comes from the object's
  // rotation; its position plays no part.
  expectNear(light->direction(), sun->transform().forward());
  EXPECT_NEAR(light->direction().magnitude(), 1.f, kEps);
  // Intensity may exceed 1 and is kept as written.
  EXPECT_FLOAT_EQ(light->intensity, 1.2f);
  EXPECT_NE(scene.error(*light, R"({"type": "Point"})").find("/type: expected one of \"Directional\""),
            std::string::npos);
}

}  // namespace
}  // namespace gm
