/*
 * Loads a game's content folder and turns its JSON into objects in a World. load() comes first: it
 * fills the build list, the templates and the texts, and refuses templates that contain
 * themselves. buildScene() and buildObject() then walk the JSON through buildTree(), which calls
 * itself for children and goes through a template's build() for "template" keys, while a
 * LoadContext tracks the JSON path for messages and queues object references until the tree
 * stands. ContentCheck runs the same builds in scratch worlds and gathers the faults, so checking
 * and playing share one path through the code.
 */
#include "engine/content/content_library.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/content/json_text.h"
#include "engine/content/settings.h"
#include "engine/core/log.h"

namespace gm {

namespace fs = std::filesystem;
using nlohmann::json;

// Where in a file a value is, kept as the pieces of its JSON path (keys
// borrowed from the JSON being read, list indices) and written out only
// when a message needs it.
class JsonPath {
 public:
  // The key is a view, so the JSON it came from has to stay alive and unchanged for as long as the
  // piece may still be written into a message.
  struct Piece {
    std::string_view key;  // empty for a list index
    size_t index = 0;
  };

  explicit JsonPath(std::string prefix = {}) : prefix_(std::move(prefix)) {}
  size_t depth() const { return pieces_.size(); }
  void key(std::string_view k) { pieces_.push_back({k, 0}); }
  void index(size_t i) { pieces_.push_back({{}, i}); }
  // Back to `depth` pieces, then one key or index on.
  void at(size_t depth, std::string_view k) {
    // Cutting back first means nobody has to pop what a deeper call left behind: each caller
    // remembers its own depth. From /objects/0/components/2/hTarget, at(2, "children", 1) gives
    // /objects/0/children/1. The depth must not exceed the current one, or blank pieces would fill
    // the gap.
    pieces_.resize(depth);
    key(k);
  }
  void at(size_t depth, std::string_view k, size_t i) {
    at(depth, k);
    index(i);
  }
  void back(size_t depth) { pieces_.resize(depth); }
  const std::vector<Piece>& pieces() const { return pieces_; }

  // "/objects/0/components/2/hTarget"; "/" for the file's root.
  static std::string text(const std::string& prefix, const Piece* first, const Piece* last) {
    std::string out = prefix;
    for (const Piece* p = first; p != last; ++p) {
      out += '/';
      if (p->key.empty()) out += std::to_string(p->index);
      else out += p->key;
    }
    return out.empty() ? "/" : out;
  }
  std::string text() const { return text(prefix_, pieces_.data(), pieces_.data() + pieces_.size()); }
  const std::string& prefix() const { return prefix_; }

 private:
  std::string prefix_;
  std::vector<Piece> pieces_;
};

// A reference waiting for its object. The place it was written is a half-open range [whereFrom,
// whereTo) of indices into keptPieces_, not pointers, because that vector may reallocate as more
// references are queued.
struct ContentLibrary::PendingRef {
  std::string path;
  std::function<void(GameObject*)> assign;
  size_t whereFrom, whereTo;  // its JSON path's pieces in the context's kept pieces
};

// The state of one build: one scene, one template instance or one buildObject() call. Roots must
// be added to `roots` before resolveAll(), since lookup() searches nothing else. It holds
// references to the world and the library and must not outlive either.
class ContentLibrary::LoadContext : public FieldContext {
 public:
  LoadContext(World& w, const ContentLibrary& lib, std::string file, bool templateRelative, std::string jsonPath = {},
              MeshMemo* meshMemo = nullptr)
      : path(std::move(jsonPath)),
        world_(w),
        lib_(lib),
        file_(std::move(file)),
        templateRelative_(templateRelative),
        meshMemo_(meshMemo) {}

  std::string where() const override { return file_ + ": " + path.text(); }
  [[noreturn]] void failMissing(const char* key) const { throw ContentError(where() + ": missing \"" + key + "\""); }
  void resolveObject(std::string p, std::function<void(GameObject*)> assign) override {
    // The path moves on as soon as this field is read, so its pieces are copied now. They are
    // turned into text only if the lookup fails.
    const size_t from = keptPieces_.size();
    keptPieces_.insert(keptPieces_.end(), path.pieces().begin(), path.pieces().end());
    pending_.push_back({std::move(p), std::move(assign), from, keptPieces_.size()});
  }
  const ObjectTemplate* findTemplate(std::string_view name) override { return lib_.findTemplate(name); }
  MeshPtr mesh(const json& recipe) override {
    if (!lib_.meshFactory_) fail("meshes cannot be built here (no shape builder installed)");
    // A template's recipes never change while it lives, so each is asked of
    // the factory once: looking a recipe up walks all of it twice, on every
    // instance. Only a field's whole value is known to be one of them.
    if (!meshMemo_ || &recipe != fieldValue) return lib_.meshFactory_(recipe, [this] { return where(); });
    // A mesh found here is shared: later instances of the template get the same MeshPtr as the
    // first one.
    if (auto known = meshMemo_->find(&recipe); known != meshMemo_->end()) return known->second;
    MeshPtr mesh = lib_.meshFactory_(recipe, [this] { return where(); });
    meshMemo_->emplace(&recipe, mesh);
    return mesh;
  }
  World& world() override { return world_; }

  // Finds an object by path, or returns null. In a template the path starts below the single root;
  // in a scene the first segment names a root. "Player/Mesh" splits at index 6 into the root
  // "Player" and the rest "Mesh".
  GameObject* lookup(const std::string& p) const {
    if (roots.empty()) return nullptr;
    if (templateRelative_) {
      if (p == "." || p.empty()) return roots[0];
      Transform* t = roots[0]->transform().find(p);
      return t ? &t->gameObject() : nullptr;
    }
    size_t slash = p.find('/');
    std::string rootName = p.substr(0, slash);
    for (auto* r : roots) {
      // Several roots may share a name. A longer path is tried under each of them in turn until
      // one has it, while a bare name takes the first.
      if (r->name() != rootName) continue;
      if (slash == std::string::npos) return r;
      if (Transform* t = r->transform().find(std::string_view(p).substr(slash + 1))) return &t->gameObject();
    }
    return nullptr;
  }

  // Runs the queued assignments once every root is known, stopping with an error at the first path
  // that leads nowhere. An assign callback must not queue another reference, because that would
  // grow pending_ while this loop walks it.
  void resolveAll() {
    for (auto& r : pending_) {
      GameObject* o = lookup(r.path);
      if (!o) {
        const std::string where =
            file_ + ": " + JsonPath::text(path.prefix(), keptPieces_.data() + r.whereFrom, keptPieces_.data() + r.whereTo);
        throw ContentError(where + ": no object at path \"" + r.path + "\"" +
                           (templateRelative_ ? " (paths in a template start below its root; \".\" is the root)"
                                              : " (paths start with a root object's name)"));
      }
      r.assign(o);
    }
    pending_.clear();
    keptPieces_.clear();
  }

  JsonPath path;
  std::vector<GameObject*> roots;
  const json* fieldValue = nullptr;  // the value of the component field being read
  const std::string& file() const { return file_; }

 private:
  World& world_;
  const ContentLibrary& lib_;
  std::string file_;
  bool templateRelative_;
  MeshMemo* meshMemo_;  // a template's recipes (null for a scene, whose JSON goes away)
  std::vector<PendingRef> pending_;
  std::vector<JsonPath::Piece> keptPieces_;
};

// A template kept as its parsed JSON and built anew for each instance. The memo's keys are
// addresses inside desc_, so desc_ must stay unchanged after construction.
class ContentLibrary::JsonTemplate : public ObjectTemplate {
 public:
  JsonTemplate(const ContentLibrary& lib, std::string name, std::string file, json desc)
      : lib_(lib), name_(std::move(name)), file_(std::move(file)), desc_(std::move(desc)) {}
  const std::string& name() const override { return name_; }
  GameObject* build(World& world, Transform* parent) const override {
    // Each instance gets its own context, so its references are looked up inside that instance and
    // its errors name the template's file rather than the scene that uses it.
    LoadContext ctx(world, lib_, file_, true, {}, &meshes_);
    return lib_.buildObject(world, desc_, parent, ctx);
  }
  const std::string& file() const { return file_; }
  const json& desc() const { return desc_; }
  void forgetMeshes() const { meshes_.clear(); }

 private:
  const ContentLibrary& lib_;
  std::string name_, file_;
  json desc_;
  mutable MeshMemo meshes_;  // by recipe, a node of desc_
};

namespace {

std::string readFile(const fs::path& p) {
  // Binary mode keeps the bytes as they are on disk, with no line-ending translation.
  std::ifstream in(p, std::ios::binary);
  if (!in) throw ContentError(p.string() + ": cannot be read");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const json& require(const json& obj, const char* key, const std::string& where) {
  // The check has to come before obj[key]: on a const json, operator[] with an absent key is
  // undefined behaviour. A key whose value is null counts as present. The result points into obj,
  // so obj must outlive it.
  if (!obj.is_object() || !obj.contains(key)) throw ContentError(where + ": missing \"" + key + "\"");
  return obj[key];
}

// Builds one object tree (not live); references are collected in ctx.
GameObject* buildTree(World& world, const ContentLibrary& lib, const ComponentRegistry& registry, const json& desc,
                      Transform* parent, ContentLibrary::LoadContext& ctx);

}  // namespace

ContentLibrary::ContentLibrary(fs::path root, const ComponentRegistry& registry)
    : root_(std::move(root)), registry_(registry) {}

// Defined here because destroying the templates needs the full JsonTemplate type, which is known
// in this source file.
ContentLibrary::~ContentLibrary() = default;

void ContentLibrary::setMeshFactory(MeshFactory f) {
  meshFactory_ = std::move(f);
  for (auto& [name, t] : templates_) t->forgetMeshes();  // they came from the old one
}

json ContentLibrary::readJson(const std::string& relative) const {
  // The relative path goes along as the label for parse errors, so messages do not depend on where
  // the content root lies.
  return parseJsonText(readFile(root_ / relative), relative);
}

// Reads everything afresh, dropping what an earlier call loaded, so pointers from findTemplate()
// and textAsset() do not survive it. The build list, the templates folder and the text folder are
// each optional. Scene files are not opened here; a bad one shows when it is built or validated.
void ContentLibrary::load() {
  buildList_.clear();
  templates_.clear();
  texts_.clear();
  if (fs::exists(root_ / "scenes/build.json")) {
    json b = readJson("scenes/build.json");
    const json& scenes = require(b, "scenes", "scenes/build.json");
    if (!scenes.is_array()) throw ContentError("scenes/build.json: /scenes: expected a list");
    for (size_t i = 0; i < scenes.size(); ++i) {
      std::string where = "scenes/build.json: /scenes/" + std::to_string(i);
      const json& n = require(scenes[i], "name", where);
      const json& f = require(scenes[i], "file", where);
      if (!n.is_string() || !f.is_string()) throw ContentError(where + ": expected {\"name\": \"...\", \"file\": \"...\"}");
      buildList_.push_back({n.get<std::string>(), f.get<std::string>()});
    }
  }
  if (fs::is_directory(root_ / "templates")) {
    std::vector<fs::path> files;
    for (auto& e : fs::recursive_directory_iterator(root_ / "templates"))
      if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
    // Directory iteration has no defined order; sorting makes the same fault come up first on
    // every machine.
    std::sort(files.begin(), files.end());
    for (auto& p : files) {
      std::string rel = fs::relative(p, root_).generic_string();
      json desc = readJson(rel);
      const json& n = require(desc, "name", rel);
      if (!n.is_string() || n.get<std::string>() != p.stem().string())
        throw ContentError(rel + ": /name: a template is named like its file (\"" + p.stem().string() + "\")");
      // Copied out before desc is moved into the template below, since n refers into desc.
      std::string name = n.get<std::string>();
      // The search goes into subfolders, so a/Door.json and b/Door.json both pass the file name
      // check and collide here.
      if (templates_.count(name)) throw ContentError(rel + ": a second template named \"" + name + "\"");
      templates_[name] = std::make_unique<JsonTemplate>(*this, name, rel, std::move(desc));
    }
    // Has to wait until all templates are in the map, because the walk skips names it cannot find
    // there.
    refuseTemplateCycles();
  }
  if (fs::is_directory(root_ / "text")) {
    for (auto& e : fs::directory_iterator(root_ / "text"))
      if (e.is_regular_file() && e.path().extension() == ".txt") texts_[e.path().stem().string()] = readFile(e.path());
  }
}

namespace {
// The templates an object tree is built from ("template" keys of the object
// and its children), with the JSON path of each use.
void templateUses(const json& desc, const std::string& path, std::vector<std::pair<std::string, std::string>>& out) {
  // Follows nested objects only; a template named in a component's values is not counted as a use.
  // With an empty starting path, a use in the first child is reported at /children/0/template.
  if (!desc.is_object()) return;
  if (auto t = desc.find("template"); t != desc.end() && t->is_string())
    out.emplace_back(t->get<std::string>(), path + "/template");
  if (auto kids = desc.find("children"); kids != desc.end() && kids->is_array())
    for (size_t i = 0; i < kids->size(); ++i) templateUses((*kids)[i], path + "/children/" + std::to_string(i), out);
}
}  // namespace

// A template built from itself, directly or through others, would recurse
// without end when first instantiated; refuse it while loading.
void ContentLibrary::refuseTemplateCycles() const {
  // A depth-first walk: New is not yet visited, Open is on the current trail, Done is finished
  // with all its uses. Meeting an Open template closes a cycle, while meeting a Done one is
  // harmless: two templates may both use a third.
  enum class Mark { New, Open, Done };
  std::map<std::string, Mark, std::less<>> marks;
  std::vector<std::string> trail;
  std::function<void(const JsonTemplate&)> visit = [&](const JsonTemplate& t) {
    marks[t.name()] = Mark::Open;
    trail.push_back(t.name());
    std::vector<std::pair<std::string, std::string>> uses;
    templateUses(t.desc(), "", uses);
    for (auto& [used, where] : uses) {
      auto it = templates_.find(used);
      if (it == templates_.end()) continue;  // a missing template is reported when the tree is built
      Mark m = marks.count(used) ? marks[used] : Mark::New;
      if (m == Mark::Open) {
        std::string cycle;
        // The trail may begin before the cycle does. With the trail C, A, B and B using A, the
        // message starts at A and reads "A -> B -> A", leaving C out.
        auto from = std::find(trail.begin(), trail.end(), used);
        for (auto i = from; i != trail.end(); ++i) cycle += *i + " -> ";
        throw ContentError(t.file() + ": " + where + ": template \"" + used + "\" is built from itself (" + cycle +
                           used + ")");
      }
      if (m == Mark::New) visit(*it->second);
    }
    trail.pop_back();
    marks[t.name()] = Mark::Done;
  };
  for (auto& [name, t] : templates_)
    if (!marks.count(name)) visit(*t);
}

const ObjectTemplate* ContentLibrary::findTemplate(std::string_view name) const {
  auto it = templates_.find(name);
  return it == templates_.end() ? nullptr : it->second.get();
}

// Returns null for an unknown name. The pointer leads into the library's own map and is good until
// the next load().
const std::string* ContentLibrary::textAsset(std::string_view name) const {
  auto it = texts_.find(name);
  return it == texts_.end() ? nullptr : &it->second;
}

namespace {
// Every setting value a scene's includes choose between ({"choose": key,
// "files": {value: file}}), so each variant of the scene can be built.
std::vector<std::pair<std::string, std::string>> includeChoices(const json& scene) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!scene.is_object() || !scene.contains("include") || !scene["include"].is_array()) return out;
  for (auto& entry : scene["include"]) {
    if (!entry.is_object() || !entry.contains("choose") || !entry["choose"].is_string() || !entry.contains("files") ||
        !entry["files"].is_object())
      continue;
    for (auto& [value, file] : entry["files"].items()) out.emplace_back(entry["choose"].get<std::string>(), value);
  }
  return out;
}
}  // namespace

// Checks all of the content before throwing, so one error lists every fault that was gathered
// instead of just the first.
void ContentLibrary::validate() {
  ContentCheck check(*this);
  while (check.checkNext()) {
  }
  check.throwFaults();
}

// The list of scenes to check is sized from the build list here, so the library must be loaded
// before the check is made.
ContentCheck::ContentCheck(ContentLibrary& library)
    : library_(library), scenesChecked_(library.buildList().size(), false) {}

// Keeps the message of a ContentError and lets the check go on. Other exceptions are not caught
// and end the check.
void ContentCheck::attempt(const std::function<void()>& build) {
  try {
    build();
  } catch (const ContentError& e) {
    // A scene and its templates may report one fault twice.
    if (std::find(faults_.begin(), faults_.end(), e.what()) == faults_.end()) faults_.push_back(e.what());
  }
}

void ContentCheck::scene(size_t index) {
  if (index >= scenesChecked_.size() || scenesChecked_[index]) return;
  // Marked before building, so a scene that fails still counts as checked and checkNext() moves
  // past it.
  scenesChecked_[index] = true;
  const std::string& file = library_.buildList()[index].file;
  auto buildIn = [&](const Settings* settings) {
    World scratch;  // never started: objects are built, no script runs
    scratch.setSettings(settings);
    for (auto* r : library_.buildScene(scratch, file)) scratch.destroy(r);
  };
  // First without settings, so each choice falls back to its default, then once per listed value
  // with just that one setting. Two includes with two files each make 1 + 2 + 2 = 5 builds;
  // combinations of settings are not tried.
  attempt([&] { buildIn(nullptr); });
  std::vector<std::pair<std::string, std::string>> choices;
  // If the scene cannot be read, this repeats the fault found above, which attempt() drops as a
  // duplicate, and choices stays empty.
  attempt([&] { choices = includeChoices(library_.readJson(file)); });
  for (auto& [key, value] : choices) {
    Settings variant;
    variant.set(key, value);
    attempt([&] { buildIn(&variant); });
  }
}

void ContentCheck::templates() {
  if (templatesChecked_) return;
  templatesChecked_ = true;
  World scratch;
  for (const std::string& name : library_.templateNames()) {
    const ObjectTemplate* t = library_.findTemplate(name);
    // One attempt per template, so a broken one does not keep the rest from being built. The
    // pointer cannot be null, as the name came from the same map.
    attempt([&] { scratch.destroy(t->build(scratch, nullptr)); });
  }
}

// Does one step per call, so the caller can spread the check out: the next unchecked scene, or all
// templates once the scenes are done. With two scenes, calls one to three return true and the
// fourth returns false.
bool ContentCheck::checkNext() {
  for (size_t i = 0; i < scenesChecked_.size(); ++i)
    if (!scenesChecked_[i]) {
      scene(i);
      return true;
    }
  if (templatesChecked_) return false;
  templates();
  return true;
}

// True once everything has been tried, whether or not faults were found. With no scenes in the
// build list, the templates alone decide.
bool ContentCheck::complete() const {
  return templatesChecked_ && std::find(scenesChecked_.begin(), scenesChecked_.end(), false) == scenesChecked_.end();
}

void ContentCheck::throwFaults() const {
  if (faults_.empty()) return;
  std::string message = faults_.size() == 1 ? "content does not load:" : std::to_string(faults_.size()) + " faults in the content:";
  for (auto& f : faults_) message += "\n  " + f;
  throw ContentError(message);
}

std::vector<std::string> ContentLibrary::templateNames() const {
  std::vector<std::string> n;
  for (auto& [k, v] : templates_) n.push_back(k);
  return n;
}

namespace {
// Scene fragments: an included file's root objects join the scene; a root
// whose name the scene already has adds its components and children to it
// (other keys override), so one object can be authored in several files.
void mergeFragment(json& objects, const json& fragment, const std::string& file) {
  if (!fragment.is_object() || !fragment.contains("objects") || !fragment["objects"].is_array())
    throw ContentError(file + ": a scene fragment is {\"objects\": [...]}");
  // Nothing but "objects" is taken from a fragment; an "include" of its own is not followed.
  const json& more = fragment["objects"];
  for (size_t i = 0; i < more.size(); ++i) {
    const json& o = more[i];
    if (!o.is_object() || !o.contains("name") || !o["name"].is_string())
      throw ContentError(file + ": /objects/" + std::to_string(i) + ": missing \"name\"");
    json* target = nullptr;
    // The search covers roots added earlier from this same fragment, so two of its entries with
    // one name merge as well. If several roots already share the name, the last one is the target.
    for (auto& existing : objects)
      if (existing.is_object() && existing.value("name", "") == o["name"].get<std::string>()) target = &existing;
    if (!target) {
      objects.push_back(o);
      continue;
    }
    for (auto& [key, value] : o.items()) {
      if ((key == "components" || key == "children") && value.is_array()) {
        // Indexing creates the key as null when the target lacks it, and the next line turns that
        // into a list. The fragment's entries go after those already there.
        json& list = (*target)[key];
        if (!list.is_array()) list = json::array();
        for (auto& v : value) list.push_back(v);
      } else {
        (*target)[key] = value;
      }
    }
  }
}
}  // namespace

namespace {
// An include is a file name, or a choice between files by a setting: {"choose": "interface", "files": {"text": "a.json", "widgets": "b.json"}, "default": "text"}.
std::string includedFile(const World& world, const json& entry, const std::string& where) {
  if (entry.is_string()) return entry.get<std::string>();
  if (!entry.is_object() || !entry.contains("choose") || !entry["choose"].is_string() || !entry.contains("files") ||
      !entry["files"].is_object())
    throw ContentError(where + ": expected a file name or {\"choose\": \"setting\", \"files\": {\"value\": \"file\"}}");
  const std::string key = entry["choose"].get<std::string>();
  const json& files = entry["files"];
  // A setting in the world wins over "default". In the example above, "interface" set to "widgets"
  // gives b.json and no such setting gives a.json; any value not in "files" is an error that lists
  // the known ones.
  std::string value = entry.value("default", std::string());
  if (const Settings* settings = world.settings(); settings && settings->has(key)) value = settings->getString(key);
  if (!files.contains(value) || !files[value].is_string()) {
    std::string known;
    for (auto& [k, v] : files.items()) known += (known.empty() ? "\"" : ", \"") + k + "\"";
    throw ContentError(where + ": \"" + key + "\" is \"" + value + "\"; the scene is built for " + known);
  }
  return files[value].get<std::string>();
}
}  // namespace

// Merges the included fragments into the scene's JSON, builds the roots in list order and resolves
// references last, so the first object may point to the last. On failure the roots built so far
// are destroyed and the error goes on to the caller.
std::vector<GameObject*> ContentLibrary::buildScene(World& world, const std::string& sceneFile) {
  json scene = readJson(sceneFile);
  std::string label = sceneFile;
  if (scene.is_object() && scene.contains("include")) {
    const json& inc = scene["include"];
    if (!inc.is_array()) throw ContentError(sceneFile + ": /include: expected a list of scene fragment files");
    // inc stays valid here: a json object keeps its entries in a std::map, where adding a key does
    // not move the others.
    if (!scene.contains("objects")) scene["objects"] = json::array();
    for (size_t i = 0; i < inc.size(); ++i) {
      std::string f = includedFile(world, inc[i], sceneFile + ": /include/" + std::to_string(i));
      mergeFragment(scene["objects"], readJson(f), f);
      // After merging, an index no longer tells which file an object came from: with two objects
      // in the scene, a fragment's first new root is /objects/2. The label therefore names all the
      // files, as in "a.json (with b.json, c.json)".
      label += (i == 0 ? " (with " : ", ") + f;
    }
    if (!inc.empty()) label += ")";
    // Erased only after the loop, because inc refers to this entry.
    scene.erase("include");
  }
  LoadContext ctx(world, *this, label, false);
  std::vector<GameObject*> roots;
  try {
    if (!scene.is_object()) throw ContentError(sceneFile + ": expected an object with \"objects\"");
    for (auto& [key, value] : scene.items()) {
      if (key == "objects" || key == "name") continue;
      if (key == "fog") {
        if (!value.is_boolean()) throw ContentError(sceneFile + ": /fog: expected true or false");
        world.renderSettings().fog = value.get<bool>();
        continue;
      }
      throw ContentError(sceneFile + ": /" + key + ": unknown scene setting (known: objects, include, fog, name)");
    }
    const json& objects = require(scene, "objects", sceneFile);
    if (!objects.is_array()) throw ContentError(sceneFile + ": /objects: expected a list");
    for (size_t i = 0; i < objects.size(); ++i) {
      ctx.path.at(0, "objects", i);
      GameObject* o = buildTree(world, *this, registry_, objects[i], nullptr, ctx);
      roots.push_back(o);
      ctx.roots.push_back(o);
    }
    ctx.resolveAll();
  } catch (...) {
    // Nothing half-built stays in the world.
    for (auto* r : roots) world.destroy(r);
    throw;
  }
  return roots;
}

// Builds one object from JSON the caller holds. file and jsonPath only serve messages, with
// jsonPath put before the paths found inside desc. templateRelative decides whether references
// start below the root or with its name. Meshes are not memoized, as desc need not outlive the
// call.
GameObject* ContentLibrary::buildObject(World& world, const json& desc, Transform* parent, const std::string& file,
                                        const std::string& jsonPath, bool templateRelative) const {
  LoadContext ctx(world, *this, file, templateRelative, jsonPath);
  return buildObject(world, desc, parent, ctx);
}

GameObject* ContentLibrary::buildObject(World& world, const json& desc, Transform* parent, LoadContext& ctx) const {
  GameObject* o = nullptr;
  try {
    o = buildTree(world, *this, registry_, desc, parent, ctx);
    ctx.roots.push_back(o);
    ctx.resolveAll();
  } catch (...) {
    // o is null if buildTree() threw, since it cleans up after itself. It is set when a reference
    // could not be resolved, and then the whole tree has to go.
    if (o) world.destroy(o);
    throw;
  }
  return o;
}

namespace {

void applyComponent(GameObject& o, const ComponentRegistry& registry, const json& desc,
                    ContentLibrary::LoadContext& ctx) {
  const size_t base = ctx.path.depth();
  if (!desc.is_object()) ctx.fail("expected a component {\"type\": ..., <values>}");
  auto typeAt = desc.find("type");
  if (typeAt == desc.end()) ctx.failMissing("type");
  const json& typeValue = *typeAt;
  if (!typeValue.is_string()) ctx.fail("\"type\" must be a string");
  const std::string& type = typeValue.get_ref<const std::string&>();
  const ComponentType* t = registry.find(type);
  if (!t) {
    ctx.path.at(base, "type");
    ctx.fail("unknown component type \"" + type + "\"");
  }
  // Held here until every value has been read, so a bad field frees the component without the
  // object ever having it.
  std::unique_ptr<Component> c = t->create();
  // nlohmann::json walks keys in sorted order, not in the order of the file, so a custom reader
  // cannot count on a field written above it having been read.
  for (auto& [key, value] : desc.items()) {
    if (key == "type") continue;
    ctx.path.at(base, key);
    // "type" and "enabled" are taken before the field table is asked, so a component cannot
    // describe fields of its own under these names.
    if (key == "enabled") {
      bool e = true;
      fieldio::read(value, e, ctx);
      c->setEnabled(e);
      continue;
    }
    auto it = t->fields.find(key);
    if (it == t->fields.end()) {
      std::string known;
      for (auto& [k, f] : t->fields) known += (known.empty() ? "" : ", ") + k;
      ctx.fail("unknown field \"" + key + "\" for " + type + (known.empty() ? " (it has no scene values)" : " (known: " + known + ")"));
    }
    // Tells mesh() which node is the field's whole value. It is cleared afterwards so that no
    // later request is matched against an old address.
    ctx.fieldValue = &value;
    it->second(*c, value, ctx);
    ctx.fieldValue = nullptr;
  }
  ctx.path.back(base);
  // Attaching hands over ownership without moving the component itself, so queued references that
  // will write into its members still point to the right place.
  o.attach(std::move(c));
}

// Builds an object with its components and children, leaving its references queued in ctx. On
// success the path is back where it was; on failure the object is destroyed and the caller gets
// the error.
GameObject* buildTree(World& world, const ContentLibrary& lib, const ComponentRegistry& registry, const json& desc,
                      Transform* parent, ContentLibrary::LoadContext& ctx) {
  const size_t base = ctx.path.depth();
  if (!desc.is_object()) ctx.fail("expected an object description");
  GameObject* o = nullptr;
  if (desc.contains("template")) {
    ctx.path.at(base, "template");
    std::string name;
    fieldio::read(desc["template"], name, ctx);
    const ObjectTemplate* t = lib.findTemplate(name);
    if (!t) ctx.fail("no template named \"" + name + "\"");
    // The instance comes back complete, with its own references resolved. The keys below then
    // override its values, and the components and children listed here are added to what the
    // template made.
    o = t->build(world, parent);
  } else {
    auto nameAt = desc.find("name");
    if (nameAt == desc.end()) ctx.failMissing("name");
    const json& n = *nameAt;
    if (!n.is_string()) {
      ctx.path.at(base, "name");
      ctx.fail("expected a string");
    }
    o = world.newObject(n.get<std::string>(), parent);
  }
  try {
    for (auto& [key, value] : desc.items()) {
      ctx.path.at(base, key);
      // These wait until the loop is over: in sorted key order "children" would come before
      // "components", and both before "position". This way the object's own values are set first,
      // then its components, then its children.
      if (key == "template" || key == "components" || key == "children") continue;
      if (key == "name") {
        std::string s;
        fieldio::read(value, s, ctx);
        o->setName(s);
      } else if (key == "active") {
        bool a = true;
        fieldio::read(value, a, ctx);
        o->setActive(a);
      } else if (key == "layer") {
        int l = 0;
        fieldio::read(value, l, ctx);
        if (l < 0 || l > 31) ctx.fail("a layer is 0 to 31");
        o->setLayer(l);
      } else if (key == "position") {
        Vec3 p;
        fieldio::read(value, p, ctx);
        o->transform().setLocalPosition(p);
      } else if (key == "rotation") {
        Vec3 e;
        fieldio::read(value, e, ctx);
        o->transform().setLocalEulerAngles(e);
      } else if (key == "scale") {
        Vec3 s;
        fieldio::read(value, s, ctx);
        o->transform().setLocalScale(s);
      } else if (key == "survivesSceneLoad") {
        bool s = false;
        fieldio::read(value, s, ctx);
        o->setSurvivesSceneLoad(s);
      } else {
        ctx.fail("unknown object key \"" + key +
                 "\" (known: name, active, layer, position, rotation, scale, survivesSceneLoad, template, "
                 "components, children)");
      }
    }
    if (desc.contains("components")) {
      const json& comps = desc["components"];
      ctx.path.at(base, "components");
      if (!comps.is_array()) ctx.fail("expected a list of components");
      for (size_t i = 0; i < comps.size(); ++i) {
        ctx.path.at(base, "components", i);
        applyComponent(*o, registry, comps[i], ctx);
      }
    }
    if (desc.contains("children")) {
      const json& kids = desc["children"];
      ctx.path.at(base, "children");
      if (!kids.is_array()) ctx.fail("expected a list of objects");
      for (size_t i = 0; i < kids.size(); ++i) {
        ctx.path.at(base, "children", i);
        buildTree(world, lib, registry, kids[i], &o->transform(), ctx);
      }
    }
  } catch (...) {
    // Each level destroys its own object as the error passes up, so a fault deep in the tree takes
    // down every parent being built around it.
    world.destroy(o);
    throw;
  }
  ctx.path.back(base);
  return o;
}

}  // namespace
}  // namespace gm
