// Every sound of the game, from the recipes of a sounds file, found by name.
//
// Recipes are read and checked at load, so a bad recipe still fails at
// start-up; the samples are made later, because synthesis is the slowest part
// of starting the game. A worker (a background thread, or the browser's idle
// time after a frame) calls synthesizeNext() until it returns false; a clip
// asked for before the worker got to it is made on the spot by whoever asks,
// and one the worker is making is waited for. Either way a clip is complete
// before the mixer sees it, so a first play sounds exactly like every other.
//
// Threading: load everything before any clip is made; after that find(),
// findDeferred(), prepare() and synthesizeNext() may be called from any thread.
#pragma once
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/sound_recipe.h"

namespace gm {

class ClipLibrary {
 public:
  explicit ClipLibrary(int sampleRate = AudioClip::kDefaultSampleRate);
  ClipLibrary(const ClipLibrary&) = delete;
  ClipLibrary& operator=(const ClipLibrary&) = delete;

  // Loading adds to the library; a name that is already in it is a ContentError, so
  // clips handed out earlier never change under a playing voice.
  void loadFile(const std::string& path);
  void loadText(std::string_view jsonText, std::string_view fileLabel);
  void add(const SoundRecipe& recipe, std::string_view fileLabel = "sound recipes");

  // The clip with its samples, made now if nobody has yet. Null for an unknown
  // name. The pointers stay valid as long as the library lives.
  const AudioClip* find(std::string_view name) const;
  // The same clip without making it: its name is there, its samples may not be
  // until prepare(). For holders that play it later (an AudioSource).
  const AudioClip* findDeferred(std::string_view name) const;
  // Makes sure a clip of this library has its samples; any other clip is left alone.
  void prepare(const AudioClip* clip) const;
  // Makes the next clip nobody has made yet, the longest first: it is the one
  // that would hold up a frame most if made on the spot, and the music of the
  // first scene is the longest. False when every clip is made.
  bool synthesizeNext() const;
  bool allMade() const;

  const SoundRecipe* recipe(std::string_view name) const;
  std::vector<std::string> names() const;
  size_t size() const { return entries_.size(); }
  int sampleRate() const { return sampleRate_; }

 private:
  enum State : unsigned char { kUnmade, kMaking, kMade };
  struct Entry {
    SoundRecipe recipe;
    mutable AudioClip clip;  // its samples are filled in once, by make()
    mutable std::atomic<unsigned char> state{kUnmade};
  };
  void addAll(const std::vector<SoundRecipe>& recipes, std::string_view fileLabel);
  void make(const Entry& e) const;

  int sampleRate_;
  std::map<std::string, Entry, std::less<>> entries_;  // nodes never move
  std::vector<std::pair<const AudioClip*, const Entry*>> byClip_;  // sorted by address
  std::vector<const Entry*> makeOrder_;
  mutable std::atomic<size_t> nextToMake_{0};
  // Wakes whoever waits for a clip another thread is making.
  mutable std::mutex madeMutex_;
  mutable std::condition_variable made_;
};

}  // namespace gm
