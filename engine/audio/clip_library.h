// Every sound of the game, synthesised once from the recipes of a sounds file and
// then found by name. Clips are made at load so that a bad recipe fails at start-up
// and no synthesis ever runs in the middle of a frame.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/sound_recipe.h"

namespace gm {

class ClipLibrary {
 public:
  explicit ClipLibrary(int sampleRate = AudioClip::kDefaultSampleRate);

  // Loading adds to the library; a name that is already in it is a ContentError, so
  // clips handed out earlier never change under a playing voice.
  void loadFile(const std::string& path);
  void loadText(std::string_view jsonText, std::string_view fileLabel);
  void add(const SoundRecipe& recipe, std::string_view fileLabel = "sound recipes");

  // Null for an unknown name. The pointers stay valid as long as the library lives.
  const AudioClip* find(std::string_view name) const;
  const SoundRecipe* recipe(std::string_view name) const;
  std::vector<std::string> names() const;
  size_t size() const { return entries_.size(); }
  int sampleRate() const { return sampleRate_; }

 private:
  struct Entry {
    SoundRecipe recipe;
    AudioClip clip;
  };
  void addAll(const std::vector<SoundRecipe>& recipes, std::string_view fileLabel);

  int sampleRate_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace gm
