// Materials: a colour and named textures, shared between renderers. The game
// finds them by name in a MaterialLibrary, so changing a shared material (say
// the character's main texture when a skin is chosen) changes every renderer
// that uses it. Each change takes a new version stamp, so a renderer re-uploads
// only what changed.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace gm {

class Material {
 public:
  static constexpr std::string_view kMainTexture = "_MainTex";

  explicit Material(std::string name = "Material");
  // A copy is a separate material with its own, new version.
  Material(const Material& other);
  Material& operator=(const Material&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  Color color() const { return color_; }
  void setColor(Color c);

  // Texture names by slot ("_MainTex", ...); empty when the slot is unset.
  const std::string& texture(std::string_view slot) const;
  // An empty name clears the slot.
  void setTexture(std::string_view slot, std::string textureName);
  const std::string& mainTexture() const { return texture(kMainTexture); }
  void setMainTexture(std::string textureName) { setTexture(kMainTexture, std::move(textureName)); }
  const std::map<std::string, std::string, std::less<>>& textures() const { return textures_; }

  uint64_t version() const { return version_; }

 private:
  std::string name_;
  Color color_{};
  std::map<std::string, std::string, std::less<>> textures_;
  uint64_t version_;
};

using MaterialPtr = std::shared_ptr<Material>;

class MaterialLibrary {
 public:
  // The game's library. Materials are game assets, not scene objects: they
  // outlive scene loads, and scenes refer to them by name.
  static MaterialLibrary& global();

  MaterialPtr find(std::string_view name) const;
  // The material of that name, made (white, untextured) on first use, so a
  // scene may name a material that a script fills in later.
  MaterialPtr getOrCreate(std::string_view name);
  // Adds or replaces the material of its name. Renderers holding the old one keep it.
  void add(MaterialPtr material);
  std::vector<std::string> names() const;
  size_t size() const { return materials_.size(); }
  void clear() { materials_.clear(); }

 private:
  std::map<std::string, MaterialPtr, std::less<>> materials_;
};

}  // namespace gm
