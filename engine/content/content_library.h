// Content loading: scenes and templates from JSON files under content/, text
// assets, and the build list. Every error names the file and the JSON path.
//
// An object:   {"name": "Player", "active": true, "layer": 0,
//               "position": [x, y, z], "rotation": [ex, ey, ez], "scale": [x, y, z],
//               "survivesSceneLoad": false, "template": "Name" (build from a template),
//               "components": [{"type": "TypeName", "enabled": true, <scene values>}],
//               "children": [<objects>]}
// A scene:     {"objects": [<objects>], "fog": true}
// A template:  one object in templates/<Name>.json, named like the file.
// References:  {"object": "Player/PlayerRotation"} (in a template, relative to
//              its root; "." is the root itself), {"template": "Patch_1"},
//              meshes as shape recipes {"shape": "box", ...}.
#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content/component_registry.h"

namespace gm {

// Builds a mesh from a shape recipe; installed by whoever owns the shapes.
// `where` gives "file: /json/path" of the recipe, for a message about it.
using MeshFactory = std::function<MeshPtr(const nlohmann::json& recipe, const std::function<std::string()>& where)>;

class ContentLibrary : public ContentSource {
 public:
  ContentLibrary(std::filesystem::path root, const ComponentRegistry& registry);
  ~ContentLibrary() override;

  // Reads the build list, every template and every text asset. Throws ContentError.
  void load();
  // Builds every scene of the build list (each variant its includes choose
  // between) and every template once, so bad
  // content stops the game before its first frame instead of mid-run.
  // Throws one ContentError listing every file that fails. ContentCheck
  // does the same in parts.
  void validate();
  const std::filesystem::path& root() const { return root_; }
  const std::vector<SceneEntry>& buildList() const { return buildList_; }
  void setMeshFactory(MeshFactory f);

  std::vector<GameObject*> buildScene(World& world, const std::string& sceneFile) override;
  const ObjectTemplate* findTemplate(std::string_view name) const override;
  const std::string* textAsset(std::string_view name) const override;
  std::vector<std::string> templateNames() const;

  // Reads a JSON file under the root; parse errors name the file, line and column.
  nlohmann::json readJson(const std::string& relative) const;
  // Builds objects from a description (used by scenes and templates).
  GameObject* buildObject(World& world, const nlohmann::json& desc, Transform* parent, const std::string& file,
                          const std::string& jsonPath, bool templateRelative) const;

  class LoadContext;  // a file being read: its JSON path and pending references

 private:
  using MeshMemo = std::unordered_map<const nlohmann::json*, MeshPtr>;
  GameObject* buildObject(World& world, const nlohmann::json& desc, Transform* parent, LoadContext& ctx) const;
  class JsonTemplate;
  struct PendingRef;
  void refuseTemplateCycles() const;

  std::filesystem::path root_;
  const ComponentRegistry& registry_;
  std::vector<SceneEntry> buildList_;
  std::map<std::string, std::unique_ptr<JsonTemplate>, std::less<>> templates_;
  std::map<std::string, std::string, std::less<>> texts_;
  MeshFactory meshFactory_;
};

// validate() in parts, so a front end can check what its first scene needs
// before its first frame and the rest after it. Each part is checked once;
// the faults found are kept, each once, in the order found.
class ContentCheck {
 public:
  explicit ContentCheck(ContentLibrary& library);
  // A scene of the build list, with each variant its includes choose between.
  void scene(size_t index);
  // Every template, at once (they share meshes and prefabs).
  void templates();
  // Checks the first part not checked yet, scenes in build-list order and
  // then the templates; false when every part was.
  bool checkNext();
  bool complete() const;
  bool faulty() const { return !faults_.empty(); }
  // Throws one ContentError listing every fault found so far.
  void throwFaults() const;

 private:
  void attempt(const std::function<void()>& build);
  ContentLibrary& library_;
  std::vector<bool> scenesChecked_;
  bool templatesChecked_ = false;
  std::vector<std::string> faults_;
};

}  // namespace gm
