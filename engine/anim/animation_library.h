// Every animation clip and animator controller of the game, found by name.
//
// Scene values name clips and controllers ("clips": ["run"], "controller":
// "prisoner"); components find them through AnimationLibrary::current(), a
// process-wide pointer the front end sets once the library is loaded (tests set
// their own). Names are unique across files, so a pointer handed out earlier
// never changes under a playing component.
#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animation_clip.h"
#include "engine/anim/animator_controller.h"

namespace gm {

class AnimationLibrary {
 public:
  static AnimationLibrary* current();
  static void setCurrent(AnimationLibrary* library);

  // Each load adds to the library and either takes a whole file or nothing.
  // Controllers name clips, so clips load first.
  void loadClipsText(std::string_view jsonText, std::string_view fileLabel);
  void loadClipsFile(const std::filesystem::path& file, std::string_view fileLabel = {});
  void loadClipsFolder(const std::filesystem::path& folder);
  void loadControllersText(std::string_view jsonText, std::string_view fileLabel);
  void loadControllersFile(const std::filesystem::path& file, std::string_view fileLabel = {});
  void loadControllersFolder(const std::filesystem::path& folder);
  // <contentRoot>/animations then <contentRoot>/animators; either may be absent.
  void loadContent(const std::filesystem::path& contentRoot);

  void addClip(AnimationClip clip, std::string_view fileLabel = "animation clips");

  // Null for unknown names; pointers live as long as the library.
  const AnimationClip* clip(std::string_view name) const;
  const AnimatorController* controller(std::string_view name) const;
  std::vector<std::string> clipNames() const;
  std::vector<std::string> controllerNames() const;

 private:
  void addClips(std::vector<AnimationClip> clips, std::string_view fileLabel);
  void addControllers(std::vector<AnimatorController> controllers, std::string_view fileLabel);
  ClipLookup lookup() const;

  std::map<std::string, std::unique_ptr<AnimationClip>, std::less<>> clips_;
  std::map<std::string, std::unique_ptr<AnimatorController>, std::less<>> controllers_;
};

}  // namespace gm
