#include "engine/audio/clip_library.h"

#include <stdexcept>

namespace gm {

ClipLibrary::ClipLibrary(int sampleRate) : sampleRate_(sampleRate) {
  if (sampleRate <= 0) throw std::invalid_argument("ClipLibrary: sample rate must be positive");
}

namespace {
[[noreturn]] void failDuplicate(std::string_view fileLabel, const std::string& name) {
  throw ContentError(std::string(fileLabel) + ": /sounds/" + name + ": the sound \"" + name +
                     "\" is already loaded (sound names must be unique across files)");
}
}  // namespace

void ClipLibrary::loadFile(const std::string& path) { addAll(loadSoundRecipes(path), path); }

void ClipLibrary::loadText(std::string_view jsonText, std::string_view fileLabel) {
  addAll(parseSoundRecipes(jsonText, fileLabel), fileLabel);
}

void ClipLibrary::addAll(const std::vector<SoundRecipe>& recipes, std::string_view fileLabel) {
  // Check first, so a failed load leaves the library as it was.
  for (const SoundRecipe& r : recipes)
    if (entries_.count(r.name)) failDuplicate(fileLabel, r.name);
  for (const SoundRecipe& r : recipes) add(r, fileLabel);
}

void ClipLibrary::add(const SoundRecipe& recipe, std::string_view fileLabel) {
  if (entries_.count(recipe.name)) failDuplicate(fileLabel, recipe.name);
  entries_.emplace(recipe.name, Entry{recipe, synthesize(recipe, sampleRate_)});
}

const AudioClip* ClipLibrary::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second.clip;
}

const SoundRecipe* ClipLibrary::recipe(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second.recipe;
}

std::vector<std::string> ClipLibrary::names() const {
  std::vector<std::string> out;
  for (const auto& [name, entry] : entries_) out.push_back(name);
  return out;
}

}  // namespace gm
