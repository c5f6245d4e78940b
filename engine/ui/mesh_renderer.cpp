/*
 * Chooses the material a renderer draws with and reads its scene values. The scene readers store
 * what they find in scene_, then applySceneMaterial rebuilds the material from all of it. Without
 * overrides the result is the shared base; with a colour or texture it is a private copy.
 */
#include "engine/ui/mesh_renderer.h"

namespace gm {

using nlohmann::json;

namespace {

MaterialPtr defaultMaterial() { return MaterialLibrary::global().getOrCreate(MeshRenderer::kDefaultMaterial); }

// Null becomes an empty name, which setMainTexture takes as clearing the slot. That differs from
// an absent setting, which leaves the base's texture alone.
std::string readTextureName(const json& v, FieldContext& ctx) {
  if (v.is_null()) return {};
  if (!v.is_string()) ctx.fail("expected a texture name (a string) or null, got " + v.dump());
  return v.get<std::string>();
}

}  // namespace

MeshRenderer::MeshRenderer() : material_(defaultMaterial()) {}

// Whatever is passed counts as shared, so the next makeMaterialUnique copies it.
void MeshRenderer::setMaterial(MaterialPtr material) {
  material_ = material ? std::move(material) : defaultMaterial();
  ownMaterial_ = false;
}

Material& MeshRenderer::makeMaterialUnique() {
  if (!ownMaterial_) {
    // The copy takes its own version and is not put in the library, so finding "Default" there
    // never yields "Default (Instance)".
    auto own = std::make_shared<Material>(*material_);
    own->setName(material_->name() + " (Instance)");
    material_ = std::move(own);
    ownMaterial_ = true;
  }
  return *material_;
}

void MeshRenderer::applySceneMaterial() {
  // Going back to the base first drops the copy made by an earlier reader. If "color" comes before
  // "material": "Wall", the first call colours a copy of Default and the second replaces it with a
  // coloured copy of Wall.
  setMaterial(scene_.base);
  if (!scene_.color && !scene_.texture) return;
  Material& own = makeMaterialUnique();
  if (scene_.color) own.setColor(*scene_.color);
  if (scene_.texture) own.setMainTexture(*scene_.texture);
}

void MeshRenderer::describe(FieldSet<MeshRenderer>& f) {
  f.field("mesh", &MeshRenderer::mesh);
  f.field("castShadows", &MeshRenderer::castShadows);
  f.custom("material", [](MeshRenderer& r, const json& v, FieldContext& ctx) {
    r.scene_.base = nullptr;
    if (v.is_string()) {
      r.scene_.base = MaterialLibrary::global().getOrCreate(v.get<std::string>());
    } else if (v.is_object()) {
      std::optional<Color> color;
      std::optional<std::string> texture;
      // All keys are read before any is used, since "color" may come before the "name" that
      // decides where it goes.
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (it.key() == "color") fieldio::read(it.value(), color.emplace(), ctx);
        else if (it.key() == "texture") texture = readTextureName(it.value(), ctx);
        else if (it.key() != "name")
          ctx.fail("unknown material setting \"" + it.key() + "\" (known: name, color, texture)");
      }
      if (v.contains("name")) {
        if (!v["name"].is_string()) ctx.fail("expected the material's name as a string, got " + v["name"].dump());
        const std::string& name = v["name"].get_ref<const std::string&>();
        // The first definition wins: later ones must not undo what scripts changed since.
        bool isNew = !MaterialLibrary::global().find(name);
        r.scene_.base = MaterialLibrary::global().getOrCreate(name);
        if (isNew && color) r.scene_.base->setColor(*color);
        if (isNew && texture) r.scene_.base->setMainTexture(*texture);
      } else {
        if (color) r.scene_.color = color;
        if (texture) r.scene_.texture = texture;
      }
    } else if (!v.is_null()) {
      ctx.fail("expected a material name or {\"name\", \"color\", \"texture\"}, got " + v.dump());
    }
    r.applySceneMaterial();
  });
  f.custom("color", [](MeshRenderer& r, const json& v, FieldContext& ctx) {
    fieldio::read(v, r.scene_.color.emplace(), ctx);
    r.applySceneMaterial();
  });
  f.custom("texture", [](MeshRenderer& r, const json& v, FieldContext& ctx) {
    r.scene_.texture = readTextureName(v, ctx);
    r.applySceneMaterial();
  });
}

}  // namespace gm
