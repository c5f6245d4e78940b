// Recipe JSON -> primitive parameters (checked, with paths in errors), compounds and the cache.
#include "engine/shapes/shape_mesh.h"

#include <cmath>
#include <memory>
#include <vector>

#include "engine/content/content_error.h"
#include "engine/shapes/flat_mesh_builder.h"
#include "engine/shapes/recipe_fields.h"
#include "engine/shapes/shape_primitives.h"

namespace gm {

using nlohmann::json;

namespace {

// count() accepts the limits themselves, so a sphere may ask for at most 128 rings of 256
// segments.
constexpr int kMaxSegments = 256;
constexpr int kMaxRings = 128;

ShapeAxis readAxis(RecipeFields& f) {
  // choice() has already refused other text, so whatever is neither "x" nor "z" here is "y".
  std::string a = f.choice("axis", {"x", "y", "z"}, "y");
  return a == "x" ? ShapeAxis::X : (a == "z" ? ShapeAxis::Z : ShapeAxis::Y);
}

ShapeFacing readFacing(RecipeFields& f, std::string_view fallback) {
  std::string s = f.choice("facing", {"up", "down", "forward", "back", "right", "left"}, fallback);
  if (s == "up") return ShapeFacing::Up;
  if (s == "down") return ShapeFacing::Down;
  if (s == "forward") return ShapeFacing::Forward;
  if (s == "back") return ShapeFacing::Back;
  if (s == "right") return ShapeFacing::Right;
  return ShapeFacing::Left;
}

// Faces left out keep the base colour. The nested object gets its own RecipeFields, so its keys
// are noted separately and a misspelt face is reported under the faceColors path.
BoxFaceColors readFaceColors(RecipeFields& f, Color base) {
  BoxFaceColors colors = BoxFaceColors::all(base);
  const json* v = f.optional("faceColors");
  if (!v) return colors;
  if (!v->is_object()) f.fail("faceColors", "{\"top\": colour, ...} with right, left, top, bottom, front, back");
  RecipeFields faces(*v, f.whereOf("faceColors"));
  colors.right = faces.color("right", base);
  colors.left = faces.color("left", base);
  colors.top = faces.color("top", base);
  colors.bottom = faces.color("bottom", base);
  colors.front = faces.color("front", base);
  colors.back = faces.color("back", base);
  faces.rejectUnread("\"faceColors\"");
  return colors;
}

std::vector<Vec3> readStripPoints(RecipeFields& f) {
  const json& v = f.raw("points");
  if (!v.is_array() || v.size() < 2) f.fail("points", "a list of at least two [x, y, z] centre points");
  std::vector<Vec3> points;
  points.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    const json& p = v[i];
    std::string at = f.whereOf("points") + "/" + std::to_string(i);
    if (!p.is_array() || p.size() != 3 || !p[0].is_number() || !p[1].is_number() || !p[2].is_number())
      throw ContentError(at + ": expected [x, y, z], got " + p.dump());
    Vec3 q{p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
    if (!points.empty()) {
      // Height is ignored: going from [0, 0, 0] to [0, 3, 0] gives a horizontal distance of 0 and
      // fails, while [0.5, 3, 0] passes. Only neighbouring points are compared, so a strip may
      // come back to an earlier spot.
      Vec3 d = q - points.back();
      // The strip lies level across its width; that needs a horizontal direction.
      if (std::sqrt(d.x * d.x + d.z * d.z) < 1e-4f)
        throw ContentError(at + ": expected a point apart horizontally from the one before, got " + p.dump());
    }
    points.push_back(q);
  }
  return points;
}

// Declared ahead because compounds and recipes call each other, which lets compounds nest.
Mesh buildRecipe(const json& recipe, const std::string& where, Color inherited);

// Each part comes back from buildRecipe() with its own rotation and offset applied, so it is
// appended unmoved. The compound's own transform follows in buildRecipe() and moves the merged
// mesh: a part offset by [1, 0, 0] in an unrotated compound offset by [0, 2, 0] ends up at [1, 2,
// 0].
Mesh buildCompound(RecipeFields& f, Color color) {
  const json& parts = f.raw("parts");
  if (!parts.is_array() || parts.empty()) f.fail("parts", "a non-empty list of shape recipes");
  FlatMeshBuilder b;
  for (size_t i = 0; i < parts.size(); ++i)
    b.append(buildRecipe(parts[i], f.whereOf("parts") + "/" + std::to_string(i), color), Quat::identity(), {});
  return b.take();
}

// Reads the settings common to all shapes first, then lets one branch read its own and build the
// mesh. The colour must be known before the branch, since it is baked into the vertices, whereas
// rotation and offset wait until the mesh exists.
Mesh buildRecipe(const json& recipe, const std::string& where, Color inherited) {
  RecipeFields f(recipe, where);
  const json& shapeValue = f.raw("shape");
  const char* known = "a shape name: box, cylinder, cone, wedge, ramp, sphere, quad, plane, strip or compound";
  if (!shapeValue.is_string()) f.fail("shape", known);
  const std::string& shape = shapeValue.get_ref<const std::string&>();
  Color color = f.color("color", inherited);
  Vec3 rotation = f.vec3("rotation", {});
  Vec3 offset = f.vec3("offset", {});

  Mesh m;
  if (shape == "box") {
    Vec3 size = f.size3("size", Vec3::one());
    m = boxMesh(size, readFaceColors(f, color));
  } else if (shape == "cylinder") {
    float radius = f.positive("radius", 0.5f), height = f.positive("height", 1.f);
    int segments = f.count("segments", 3, kMaxSegments, 12);
    m = frustumMesh(radius, radius, height, segments, readAxis(f), color);
  } else if (shape == "cone") {
    // The top radius may be 0, which brings the cone to a point; the base radius may not.
    float radius = f.positive("radius", 0.5f), top = f.nonNegative("topRadius", 0.f);
    float height = f.positive("height", 1.f);
    int segments = f.count("segments", 3, kMaxSegments, 12);
    m = frustumMesh(radius, top, height, segments, readAxis(f), color);
  } else if (shape == "wedge" || shape == "ramp") {
    m = wedgeMesh(f.size3("size", Vec3::one()), color);
  } else if (shape == "sphere") {
    float radius = f.positive("radius", 0.5f);
    int rings = f.count("rings", 2, kMaxRings, 6), segments = f.count("segments", 3, kMaxSegments, 8);
    m = sphereMesh(radius, rings, segments, color);
  } else if (shape == "quad" || shape == "plane") {
    Vec2 size = f.size2("size", {1, 1});
    // The two names differ only in the facing used when the recipe gives none.
    m = quadMesh(size, readFacing(f, shape == "quad" ? "back" : "up"), color);
  } else if (shape == "strip") {
    std::vector<Vec3> points = readStripPoints(f);
    // The width has no default. positive() would quietly return its fallback for a missing key, so
    // presence is tested first and the 1 passed below is never used.
    if (!f.has("width")) f.fail("width", "a positive number (the strip's width)");
    float width = f.positive("width", 1.f), uvLength = f.positive("uvLength", 1.f);
    m = stripMesh(points, width, uvLength, color);
  } else if (shape == "compound") {
    m = buildCompound(f, color);
  } else {
    f.fail("shape", known);
  }
  // Has to follow the branches, as each asks only for its own keys: a "radius" on a box is caught
  // here because the box branch never looked it up.
  f.rejectUnread("a \"" + shape + "\" shape");
  if (rotation != Vec3{} || offset != Vec3{}) transformMesh(m, Quat::euler(rotation), offset);
  m.name = shape;
  return m;
}

}  // namespace

MeshPtr buildShapeMesh(const json& recipe, const std::string& where) {
  return std::make_shared<const Mesh>(buildRecipe(recipe, where, Color{}));
}

MeshPtr ShapeMeshCache::get(const json& recipe, const std::string& where) {
  return get(recipe, [&where] { return where; });
}

// The hash only picks a bucket; the full comparison decides, so recipes with colliding hashes
// still get separate meshes. `where` plays no part in the match and is called on a miss alone.
MeshPtr ShapeMeshCache::get(const json& recipe, const std::function<std::string()>& where) {
  // Hashing walks the recipe without building text; every instantiation of a
  // template asks again, so the lookup must be cheap. Objects compare by key,
  // so key order does not matter.
  const size_t hash = std::hash<json>{}(recipe);
  auto& bucket = meshes_[hash];
  for (auto& [known, mesh] : bucket)
    if (known == recipe) return mesh;
  // If this throws, no entry is stored and size_ is unchanged, so asking again for the bad recipe
  // repeats the error.
  MeshPtr mesh = buildShapeMesh(recipe, where());
  // Stores a copy of the recipe, so the caller's JSON need not outlive the cache.
  bucket.emplace_back(recipe, mesh);
  // Counts meshes rather than buckets, since one bucket can hold several.
  ++size_;
  return mesh;
}

}  // namespace gm
