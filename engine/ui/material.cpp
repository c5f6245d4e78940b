/*
 * Holds named materials and stamps each change of colour or texture. The setters compare first and
 * take a new stamp only for a real difference, so writing the same value again costs no upload.
 * The library hands out shared pointers, so a material removed from it lives on with its holders.
 */
#include "engine/ui/material.h"

#include "engine/ui/change_stamp.h"

namespace gm {

Material::Material(std::string name) : name_(std::move(name)), version_(nextChangeStamp()) {}

Material::Material(const Material& other)
    : name_(other.name_), color_(other.color_), textures_(other.textures_), version_(nextChangeStamp()) {}

void Material::setColor(Color c) {
  if (c == color_) return;
  color_ = c;
  version_ = nextChangeStamp();
}

// An unset slot returns a static empty string, so the reference never points at a temporary.
const std::string& Material::texture(std::string_view slot) const {
  static const std::string kNone;
  auto it = textures_.find(slot);
  return it == textures_.end() ? kNone : it->second;
}

void Material::setTexture(std::string_view slot, std::string textureName) {
  auto it = textures_.find(slot);
  if (textureName.empty()) {
    // Clearing a slot that is already unset is no change and keeps the version.
    if (it == textures_.end()) return;
    textures_.erase(it);
  } else if (it == textures_.end()) {
    textures_.emplace(std::string(slot), std::move(textureName));
  } else {
    if (it->second == textureName) return;
    it->second = std::move(textureName);
  }
  version_ = nextChangeStamp();
}

MaterialLibrary& MaterialLibrary::global() {
  static MaterialLibrary library;
  return library;
}

MaterialPtr MaterialLibrary::find(std::string_view name) const {
  auto it = materials_.find(name);
  return it == materials_.end() ? nullptr : it->second;
}

MaterialPtr MaterialLibrary::getOrCreate(std::string_view name) {
  auto it = materials_.find(name);
  if (it != materials_.end()) return it->second;
  auto m = std::make_shared<Material>(std::string(name));
  materials_.emplace(std::string(name), m);
  return m;
}

void MaterialLibrary::add(MaterialPtr material) {
  if (!material) return;
  // std::move is only a cast here, so name() is still read from a valid pointer. The key is fixed
  // now; a later setName does not move the entry.
  materials_[material->name()] = std::move(material);
}

std::vector<std::string> MaterialLibrary::names() const {
  std::vector<std::string> out;
  for (const auto& [name, m] : materials_) out.push_back(name);
  return out;
}

}  // namespace gm
