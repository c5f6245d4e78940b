// Draws a mesh with a material. The Component's enabled flag switches drawing
// on and off.
//
// Materials are shared: material() and sharedMaterial() return the same
// object, never a private copy, so changing it changes every renderer that
// uses it. A renderer that needs a look of its own calls makeMaterialUnique()
// first. A renderer given no material draws with the library's "Default".
//
// Scene values: "mesh" (a shape recipe), "castShadows", and either
//   "material": "Name"  (shared, from MaterialLibrary::global()), or
//   "material": {"name": "Name", "color": c, "texture": "tex"} (shared; the
//                values define it when the library does not have it yet), or
//   "material": {"color": c, "texture": "tex"}  (an own instance);
// "color" and "texture" given on the renderer itself make an own instance
// too, starting from the named material when there is one.
#pragma once
#include <optional>
#include <string>

#include "engine/content/component_registry.h"
#include "engine/core/mesh.h"
#include "engine/core/object.h"
#include "engine/ui/material.h"

namespace gm {

class MeshRenderer : public Component {
  GM_COMPONENT(MeshRenderer)

 public:
  static constexpr std::string_view kDefaultMaterial = "Default";

  MeshRenderer();

  MeshPtr mesh;
  bool castShadows = true;

  Material* material() const { return material_.get(); }
  Material* sharedMaterial() const { return material_.get(); }
  const MaterialPtr& materialPtr() const { return material_; }
  // Null restores the default material.
  void setMaterial(MaterialPtr material);
  // Swaps the material for a copy used by this renderer alone and returns it;
  // does nothing more when the renderer already has its own.
  Material& makeMaterialUnique();
  bool hasOwnMaterial() const { return ownMaterial_; }

  static void describe(FieldSet<MeshRenderer>& f);

 private:
  // The scene's material values, combined after each is read so that their
  // order in the file does not matter.
  struct SceneMaterial {
    MaterialPtr base;
    std::optional<Color> color;
    std::optional<std::string> texture;
  };
  void applySceneMaterial();

  MaterialPtr material_;
  bool ownMaterial_ = false;
  SceneMaterial scene_;
};

}  // namespace gm
