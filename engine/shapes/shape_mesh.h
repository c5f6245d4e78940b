// Shape recipes: meshes for the low-poly, flat-shaded look, described in the
// content and generated here. A recipe is a JSON object:
//
//   {"shape": "box",      "size": [x, y, z] | n,  "faceColors": {"top": c, ...}}
//                         faces: right (+x), left, top (+y), bottom, front (+z), back
//   {"shape": "cylinder", "radius": 0.5, "height": 1, "segments": 12, "axis": "y"}
//   {"shape": "cone",     "radius": 0.5, "topRadius": 0, "height": 1, "segments": 12, "axis": "y"}
//   {"shape": "wedge"},   {"shape": "ramp"}   (same: "size"; rises towards +z)
//   {"shape": "sphere",   "radius": 0.5, "rings": 6, "segments": 8}
//   {"shape": "quad",     "size": [w, h] | n, "facing": "back"}   (normal -z)
//   {"shape": "plane",    "size": [w, h] | n, "facing": "up"}
//                         facing: up, down, forward (+z), back, right (+x), left
//   {"shape": "strip",    "points": [[x, y, z], ...], "width": w, "uvLength": 1}
//   {"shape": "compound", "parts": [<recipe>, ...]}
//
// Every recipe may also set "color" ("#rrggbb", "#rrggbbaa" or [r, g, b(, a)],
// 0..1; a compound's colour is the default of its parts), "rotation" (Euler
// degrees) and "offset" ([x, y, z]), applied in that order. Shapes are centred
// on their origin. Unknown keys are errors, so a misspelt setting is caught.
#pragma once
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/mesh.h"

namespace gm {

// Throws ContentError naming `where` (the recipe's "file: /json/path"), the
// path below it and what was expected.
MeshPtr buildShapeMesh(const nlohmann::json& recipe, const std::string& where);

// Identical recipes share one mesh. The key is the recipe's JSON text with its
// keys sorted, so key order does not matter (but 1 and 1.0 are different).
class ShapeMeshCache {
 public:
  MeshPtr get(const nlohmann::json& recipe, const std::string& where);
  // The same with `where` written out only when the mesh has to be built.
  MeshPtr get(const nlohmann::json& recipe, const std::function<std::string()>& where);
  size_t size() const { return size_; }
  void clear() {
    meshes_.clear();
    size_ = 0;
  }

 private:
  std::unordered_map<size_t, std::vector<std::pair<nlohmann::json, MeshPtr>>> meshes_;
  size_t size_ = 0;
};

}  // namespace gm
