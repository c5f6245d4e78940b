#include "engine/anim/animation_library.h"
#include "engine/content/json_pointer.h"

#include "engine/anim/anim_json.h"
#include "engine/content/content_error.h"

namespace gm {

namespace {
AnimationLibrary* gCurrent = nullptr;

[[noreturn]] void failDuplicate(std::string_view fileLabel, std::string_view kind, const std::string& name) {
  throw ContentError(std::string(fileLabel) + ": /" + std::string(kind) + "s/" + jsonPointerToken(name) +
                     ": the " + std::string(kind) + " \"" + name + "\" is already loaded (names are unique across files)");
}

std::string labelFor(const std::filesystem::path& file, std::string_view fileLabel) {
  return fileLabel.empty() ? file.generic_string() : std::string(fileLabel);
}
}  // namespace

AnimationLibrary* AnimationLibrary::current() { return gCurrent; }
void AnimationLibrary::setCurrent(AnimationLibrary* library) { gCurrent = library; }

ClipLookup AnimationLibrary::lookup() const {
  return [this](std::string_view name) { return clip(name); };
}

void AnimationLibrary::loadClipsText(std::string_view jsonText, std::string_view fileLabel) {
  addClips(parseAnimationClips(jsonText, fileLabel), fileLabel);
}

void AnimationLibrary::loadClipsFile(const std::filesystem::path& file, std::string_view fileLabel) {
  std::string label = labelFor(file, fileLabel);
  addClips(parseAnimationClips(animjson::readTextFile(file), label), label);
}

void AnimationLibrary::loadClipsFolder(const std::filesystem::path& folder) {
  for (const auto& file : animjson::jsonFilesIn(folder)) loadClipsFile(file, animjson::contentLabel(folder, file));
}

void AnimationLibrary::loadControllersText(std::string_view jsonText, std::string_view fileLabel) {
  addControllers(parseAnimatorControllers(jsonText, fileLabel, lookup()), fileLabel);
}

void AnimationLibrary::loadControllersFile(const std::filesystem::path& file, std::string_view fileLabel) {
  std::string label = labelFor(file, fileLabel);
  addControllers(parseAnimatorControllers(animjson::readTextFile(file), label, lookup()), label);
}

void AnimationLibrary::loadControllersFolder(const std::filesystem::path& folder) {
  for (const auto& file : animjson::jsonFilesIn(folder))
    loadControllersFile(file, animjson::contentLabel(folder, file));
}

void AnimationLibrary::loadContent(const std::filesystem::path& contentRoot) {
  std::error_code ec;
  if (std::filesystem::is_directory(contentRoot / "animations", ec)) loadClipsFolder(contentRoot / "animations");
  if (std::filesystem::is_directory(contentRoot / "animators", ec)) loadControllersFolder(contentRoot / "animators");
}

void AnimationLibrary::addClip(AnimationClip clip, std::string_view fileLabel) {
  std::vector<AnimationClip> one;
  one.push_back(std::move(clip));
  addClips(std::move(one), fileLabel);
}

void AnimationLibrary::addClips(std::vector<AnimationClip> clips, std::string_view fileLabel) {
  // Check first, so a failed load leaves the library as it was.
  for (const AnimationClip& c : clips)
    if (clips_.count(c.name)) failDuplicate(fileLabel, "clip", c.name);
  for (AnimationClip& c : clips) {
    std::string name = c.name;
    clips_.emplace(std::move(name), std::make_unique<AnimationClip>(std::move(c)));
  }
}

void AnimationLibrary::addControllers(std::vector<AnimatorController> controllers, std::string_view fileLabel) {
  for (const AnimatorController& c : controllers)
    if (controllers_.count(c.name)) failDuplicate(fileLabel, "controller", c.name);
  for (AnimatorController& c : controllers) {
    std::string name = c.name;
    controllers_.emplace(std::move(name), std::make_unique<AnimatorController>(std::move(c)));
  }
}

const AnimationClip* AnimationLibrary::clip(std::string_view name) const {
  auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : it->second.get();
}

const AnimatorController* AnimationLibrary::controller(std::string_view name) const {
  auto it = controllers_.find(name);
  return it == controllers_.end() ? nullptr : it->second.get();
}

std::vector<std::string> AnimationLibrary::clipNames() const {
  std::vector<std::string> out;
  for (const auto& [name, c] : clips_) out.push_back(name);
  return out;
}

std::vector<std::string> AnimationLibrary::controllerNames() const {
  std::vector<std::string> out;
  for (const auto& [name, c] : controllers_) out.push_back(name);
  return out;
}

}  // namespace gm
