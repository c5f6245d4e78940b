/*
 * Keeps sounds by name and turns their recipes into samples on whichever thread gets there first.
 * Loading stores each recipe beside a clip that has no samples yet and indexes it twice, by clip
 * address for prepare() and by duration for synthesizeNext(). find(), prepare() and
 * synthesizeNext() all end in make(), where an atomic state in the entry picks the one thread that
 * synthesizes while others wait. Loading takes no lock, so it has to be finished before other
 * threads use the library.
 */
#include "engine/audio/clip_library.h"

#include <algorithm>
#include <exception>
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
  auto [it, added] = entries_.try_emplace(recipe.name);
  Entry& e = it->second;
  e.recipe = recipe;
  // The clip has its name and rate but no samples, and Mixer::play() turns an empty clip away, so
  // prepare() has to come before playing it.
  e.clip = AudioClip(recipe.name, {}, sampleRate_);
  byClip_.emplace_back(&e.clip, &e);
  std::sort(byClip_.begin(), byClip_.end(), [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
  makeOrder_.push_back(&e);
  std::stable_sort(makeOrder_.begin(), makeOrder_.end(),
                   [](const Entry* a, const Entry* b) { return a->recipe.duration > b->recipe.duration; });
  // The new entry may sort in front of positions already handed out, so the count starts over;
  // synthesizeNext() skips what is already made.
  nextToMake_.store(0);
}

void ClipLibrary::make(const Entry& e) const {
  unsigned char s = e.state.load(std::memory_order_acquire);
  while (s != kMade) {
    // A failed exchange writes the current state into s, so a thread that loses the race goes on
    // to the wait below or leaves the loop.
    if (s == kUnmade && e.state.compare_exchange_strong(s, kMaking, std::memory_order_acq_rel)) {
      std::exception_ptr failure;
      try {
        e.clip.samples_ = synthesize(e.recipe, sampleRate_).samples_;
      } catch (...) {
        // Left unmade for the next asker, who meets the error where it is handled.
        failure = std::current_exception();
      }
      {
        // Storing under the mutex keeps a waiter from testing the old state and then falling
        // asleep after the notify has gone by.
        std::lock_guard<std::mutex> lock(madeMutex_);
        e.state.store(failure ? kUnmade : kMade, std::memory_order_release);
      }
      made_.notify_all();
      // Waiters are woken before the throw; they find kUnmade, and one of them tries the synthesis
      // itself.
      if (failure) std::rethrow_exception(failure);
      return;
    }
    if (s == kMaking) {
      std::unique_lock<std::mutex> lock(madeMutex_);
      made_.wait(lock, [&e] { return e.state.load(std::memory_order_acquire) != kMaking; });
    }
    s = e.state.load(std::memory_order_acquire);
  }
}

const AudioClip* ClipLibrary::find(std::string_view name) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) return nullptr;
  make(it->second);
  return &it->second.clip;
}

const AudioClip* ClipLibrary::findDeferred(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second.clip;
}

void ClipLibrary::prepare(const AudioClip* clip) const {
  // std::less orders pointers to unrelated objects, which a plain < does not promise. A null or
  // foreign clip matches no address, so nothing is made.
  auto it = std::lower_bound(byClip_.begin(), byClip_.end(), clip,
                             [](const auto& p, const AudioClip* c) { return std::less<>()(p.first, c); });
  if (it != byClip_.end() && it->first == clip) make(*it->second);
}

bool ClipLibrary::synthesizeNext() const {
  for (;;) {
    // Each caller gets an index of its own. False means the indexes have run out, though another
    // thread may still be busy with its clip; allMade() looks at the states.
    const size_t i = nextToMake_.fetch_add(1);
    if (i >= makeOrder_.size()) return false;
    const Entry& e = *makeOrder_[i];
    if (e.state.load(std::memory_order_acquire) == kMade) continue;  // made on the spot already
    make(e);
    return true;
  }
}

bool ClipLibrary::allMade() const {
  return std::all_of(entries_.begin(), entries_.end(),
                     [](const auto& kv) { return kv.second.state.load(std::memory_order_acquire) == kMade; });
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
