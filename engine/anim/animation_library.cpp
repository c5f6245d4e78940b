/*
 * Keeps clips and controllers in two maps from name to heap-allocated object, filled from JSON
 * text, single files or whole folders. File and folder loads narrow down to the text loads, which
 * parse everything first and then hand the batch to one shared insert that refuses names already
 * present. Controllers are parsed with a lookup into the clip map, so the clips they name have to
 * be there beforehand. Entries are added and not replaced, which keeps pointers given out earlier
 * valid while the library lives.
 */
#include "engine/anim/animation_library.h"

#include "engine/anim/anim_json.h"
#include "engine/content/content_error.h"
#include "engine/content/json_pointer.h"

namespace gm {

namespace {
// Not owned, and not reset when a library is destroyed: whoever sets it must clear or replace it
// before that library goes away.
AnimationLibrary* gCurrent = nullptr;

// The kind is singular and gets its "s" here, so kind "clip" and name "run" give the location
// /clips/run.
[[noreturn]] void failDuplicate(std::string_view fileLabel, std::string_view kind, const std::string& name) {
  throw ContentError(std::string(fileLabel) + ": /" + std::string(kind) + "s/" + jsonPointerToken(name) +
                     ": the " + std::string(kind) + " \"" + name + "\" is already loaded (names are unique across files)");
}

std::string labelFor(const std::filesystem::path& file, std::string_view fileLabel) {
  return fileLabel.empty() ? file.generic_string() : std::string(fileLabel);
}

template <class T>
using ByName = std::map<std::string, std::unique_ptr<T>, std::less<>>;

template <class T>
void addAllOrNothing(ByName<T>& into, std::vector<T> items, std::string_view fileLabel, std::string_view kind) {
  // Check first, so a failed load leaves the library as it was.
  for (const T& item : items)
    if (into.count(item.name)) failDuplicate(fileLabel, kind, item.name);
  for (T& item : items) {
    // The name is copied out first because the item, name included, is moved from in the next
    // call, whose arguments have no fixed order of evaluation.
    std::string name = item.name;
    into.emplace(std::move(name), std::make_unique<T>(std::move(item)));
  }
}

// The maps use std::less<>, which lets find take the string_view directly without building a
// std::string.
template <class T>
const T* findByName(const ByName<T>& in, std::string_view name) {
  auto it = in.find(name);
  return it == in.end() ? nullptr : it->second.get();
}

// The names come out sorted, as the map keeps them in key order.
template <class T>
std::vector<std::string> namesOf(const ByName<T>& in) {
  std::vector<std::string> out;
  for (const auto& entry : in) out.push_back(entry.first);
  return out;
}
}  // namespace

AnimationLibrary* AnimationLibrary::current() { return gCurrent; }
void AnimationLibrary::setCurrent(AnimationLibrary* library) { gCurrent = library; }

// The function holds a pointer to this library and must not outlive it.
ClipLookup AnimationLibrary::lookup() const {
  return [this](std::string_view name) { return clip(name); };
}

void AnimationLibrary::loadClipsText(std::string_view jsonText, std::string_view fileLabel) {
  addClips(parseAnimationClips(jsonText, fileLabel), fileLabel);
}

void AnimationLibrary::loadClipsFile(const std::filesystem::path& file, std::string_view fileLabel) {
  loadClipsText(animjson::readTextFile(file), labelFor(file, fileLabel));
}

// All or nothing holds per file: if a later file throws, the clips of the files before it stay
// loaded.
void AnimationLibrary::loadClipsFolder(const std::filesystem::path& folder) {
  for (const auto& file : animjson::jsonFilesIn(folder)) loadClipsFile(file, animjson::contentLabel(folder, file));
}

// Clip names are resolved during parsing, against the clips present at that moment.
void AnimationLibrary::loadControllersText(std::string_view jsonText, std::string_view fileLabel) {
  addControllers(parseAnimatorControllers(jsonText, fileLabel, lookup()), fileLabel);
}

void AnimationLibrary::loadControllersFile(const std::filesystem::path& file, std::string_view fileLabel) {
  loadControllersText(animjson::readTextFile(file), labelFor(file, fileLabel));
}

void AnimationLibrary::loadControllersFolder(const std::filesystem::path& folder) {
  for (const auto& file : animjson::jsonFilesIn(folder))
    loadControllersFile(file, animjson::contentLabel(folder, file));
}

void AnimationLibrary::loadContent(const std::filesystem::path& contentRoot) {
  // With an error code, is_directory returns false for an absent folder where the other overload
  // could throw. The code itself is not looked at.
  std::error_code ec;
  if (std::filesystem::is_directory(contentRoot / "animations", ec)) loadClipsFolder(contentRoot / "animations");
  if (std::filesystem::is_directory(contentRoot / "animators", ec)) loadControllersFolder(contentRoot / "animators");
}

// Wrapped as a batch of one so that it passes the same duplicate check as loaded files.
void AnimationLibrary::addClip(AnimationClip clip, std::string_view fileLabel) {
  std::vector<AnimationClip> one;
  one.push_back(std::move(clip));
  addClips(std::move(one), fileLabel);
}

void AnimationLibrary::addClips(std::vector<AnimationClip> clips, std::string_view fileLabel) {
  addAllOrNothing(clips_, std::move(clips), fileLabel, "clip");
}

void AnimationLibrary::addControllers(std::vector<AnimatorController> controllers, std::string_view fileLabel) {
  addAllOrNothing(controllers_, std::move(controllers), fileLabel, "controller");
}

const AnimationClip* AnimationLibrary::clip(std::string_view name) const { return findByName(clips_, name); }

const AnimatorController* AnimationLibrary::controller(std::string_view name) const {
  return findByName(controllers_, name);
}

std::vector<std::string> AnimationLibrary::clipNames() const { return namesOf(clips_); }
std::vector<std::string> AnimationLibrary::controllerNames() const { return namesOf(controllers_); }

}  // namespace gm
