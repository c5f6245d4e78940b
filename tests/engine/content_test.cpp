// Scene and template loading, references, scene reload semantics and the
// errors a content author sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/content/content_library.h"
#include "engine/content/settings.h"
#include "engine/core/log.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

// Runs the content library on small JSON trees written to a temporary directory, then compares the
// built worlds and the text of the errors with what is expected. The fixture lays down two scenes,
// one template and a text file before a test, and a test overwrites what it needs. Templates are
// taken in by load(), while a scene file is read when that scene is built, so the order of
// writing, loading and building matters. Holder receives the values, and its awake() counts in
// gAwakes, which tells building from running. The last two tests cover typed overrides and
// declared ranges of settings and need no files.
int gAwakes = 0;

// Has a field for each kind of value the tests put in content: numbers, a flag, text, a vector,
// references to objects, a transform and a template, lists and a mesh. The names given in
// describe() are the JSON keys, and a key that is not there is refused, as the iCont case shows.
class Holder : public Component {
  GM_COMPONENT(Holder)
 public:
  int iCount = 0;
  float fSpeed = 0;
  bool bFlag = false;
  std::string sLabel;
  Vec3 v3Offset;
  GameObject* goTarget = nullptr;
  Transform* tTarget = nullptr;
  const ObjectTemplate* prefab = nullptr;
  std::vector<GameObject*> goList;
  std::vector<int> iList;
  MeshPtr mesh;
  static void describe(FieldSet<Holder>& f) {
    f.field("mesh", &Holder::mesh);
    f.field("iCount", &Holder::iCount);
    f.field("fSpeed", &Holder::fSpeed);
    f.field("bFlag", &Holder::bFlag);
    f.field("sLabel", &Holder::sLabel);
    f.field("v3Offset", &Holder::v3Offset);
    f.field("goTarget", &Holder::goTarget);
    f.field("tTarget", &Holder::tTarget);
    f.field("prefab", &Holder::prefab);
    f.field("goList", &Holder::goList);
    f.field("iList", &Holder::iList);
    // A second key for iCount that adds limits. Through iBounded 21 is refused as outside 1 to 20,
    // while the plain iCount key is held to the 32-bit range.
    f.field("iBounded", &Holder::iCount, 1, 20);
  }
  // The count shows when scripts really run: a reload of the game scene adds one, and validation
  // must add none.
  void awake() override { ++gAwakes; }
};

struct ContentTest : ::testing::Test {
  fs::path dir;
  ComponentRegistry registry;
  // The test's name is part of the path, so tests of this fixture that run at the same time in
  // separate processes do not write over each other's files.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("gm-content-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The same path can come back in a later run. Files left by a run that ended before TearDown()
    // would otherwise be loaded too, and a leftover faulty template would fail tests that have
    // nothing to do with it.
    fs::remove_all(dir);
    // An ofstream makes no directories, so these must exist before the first write(), which does
    // not report a failure to open.
    fs::create_directories(dir / "scenes");
    fs::create_directories(dir / "templates");
    fs::create_directories(dir / "text");
    registry.add<Holder>();
    // The place in this list is the scene's number: loadSceneNow(0) loads Start and
    // loadSceneNow(1) loads Scene_1.
    write("scenes/build.json", R"({"scenes": [{"name": "Start", "file": "scenes/start.json"},
                                              {"name": "Scene_1", "file": "scenes/game.json"}]})");
    write("scenes/start.json", R"({"objects": [
      {"name": "Engine", "survivesSceneLoad": true, "components": [{"type": "Holder", "iCount": 7}]}]})");
    // Player refers to Camera, which stands after it, and to its own child, so references can be
    // resolved only once the objects they name exist. Moving Camera to the front would lose that
    // check.
    write("scenes/game.json", R"({"fog": true, "objects": [
      {"name": "Player", "position": [1, 2, 3], "layer": 9, "components": [
         {"type": "Holder", "iCount": 3, "fSpeed": 2.5, "bFlag": true, "sLabel": "hi", "v3Offset": [0, 1, 0],
          "goTarget": {"object": "Camera"}, "tTarget": {"object": "Player/Mesh"}, "prefab": {"template": "Coin"},
          "goList": [{"object": "Camera"}, {"object": "Player"}], "iList": [1, 2, 3]}],
       "children": [{"name": "Mesh", "active": false}]},
      {"name": "Camera", "rotation": [0, 90, 0]}]})");
    // The path of the reference starts inside the template: it is "Sparkle", not "Coin/Sparkle".
    write("templates/Coin.json", R"({"name": "Coin", "components": [{"type": "Holder", "goTarget": {"object": "Sparkle"}}],
      "children": [{"name": "Sparkle", "position": [0, 5, 0]}]})");
    write("text/MissionsList.txt", "a\nb\n");
    // Tests search the log for messages, so one left by an earlier test must not be found.
    Log::clear();
    Log::setEcho(false);
    // The counter is global and outlives the fixture object, so without this a test would start
    // from the count of the one before.
    gAwakes = 0;
  }
  void TearDown() override {
    fs::remove_all(dir);
    Log::setEcho(true);
  }
  // Replaces the whole file. The stream is a temporary that closes at the end of the statement, so
  // the text is on disk before the next line can read it.
  void write(const std::string& rel, const std::string& text) {
    std::ofstream(dir / rel) << text;
  }
  // Builds the text as the game scene and gives back the error message. It calls buildScene()
  // directly because loadSceneNow() logs a failure instead of throwing it. An accepted scene gives
  // "no error", which contains none of the expected texts, so it fails the comparison.
  std::string loadError(const std::string& sceneText) {
    write("scenes/game.json", sceneText);
    ContentLibrary lib(dir, registry);
    // This stays outside the try block, so a fault in the templates ends the test instead of
    // passing for an error of the scene.
    lib.load();
    World w;
    w.setContent(&lib);
    try {
      lib.buildScene(w, "scenes/game.json");
    } catch (const ContentError& e) {
      return e.what();
    }
    return "no error";
  }
};

TEST_F(ContentTest, SceneValuesAndReferencesAreSet) {
  // Declared before the world, as in the other tests, so that it is destroyed after the world that
  // was given its address.
  ContentLibrary lib(dir, registry);
  lib.load();
  World w;
  w.setContent(&lib);
  w.setBuildList(lib.buildList());
  w.loadSceneNow(1);
  auto* h = w.findComponent<Holder>("Player");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->iCount, 3);
  EXPECT_FLOAT_EQ(h->fSpeed, 2.5f);
  EXPECT_TRUE(h->bFlag);
  EXPECT_EQ(h->sLabel, "hi");
  EXPECT_EQ(h->v3Offset, Vec3(0, 1, 0));
  EXPECT_EQ(h->goTarget, w.find("Camera"));
  // The JSON names an object, but the field is a Transform pointer, so the reference ends at that
  // object's transform.
  EXPECT_EQ(h->tTarget, &w.find("Player/Mesh")->transform());
  ASSERT_NE(h->prefab, nullptr);
  EXPECT_EQ(h->prefab->name(), "Coin");
  // The list keeps the order of the JSON, Camera before Player, though Player comes first in the
  // scene.
  EXPECT_EQ(h->goList, (std::vector<GameObject*>{w.find("Camera"), w.find("Player")}));
  EXPECT_EQ(h->iList, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(w.find("Player")->layer(), 9);
  EXPECT_EQ(w.find("Player")->transform().position(), Vec3(1, 2, 3));
  // find() must reach an inactive object as well, or this line would go through a null pointer.
  EXPECT_FALSE(w.find("Player/Mesh")->activeSelf());
  EXPECT_NEAR(w.find("Camera")->transform().localEulerAngles().y, 90.f, 1e-4);
  EXPECT_TRUE(w.renderSettings().fog);
  ASSERT_NE(lib.textAsset("MissionsList"), nullptr);
  EXPECT_EQ(*lib.textAsset("MissionsList"), "a\nb\n");
  EXPECT_EQ(w.activeSceneName(), "Scene_1");
}

// Two instances stand under one parent with children of the same name. If the reference were
// looked up in the whole world or kept in the template, both would point to the same Sparkle.
TEST_F(ContentTest, TemplateInstancesResolveTheirOwnReferences) {
  ContentLibrary lib(dir, registry);
  lib.load();
  World w;
  w.setContent(&lib);
  auto* parent = w.createObject("Patch");
  parent->transform().setPosition({100, 0, 0});
  // The position is in world space although a parent is given. The parent is at x 100, so x 110
  // must read back as 110; taken as a local position it would give 210.
  GameObject* a = w.instantiate("Coin", {110, 0, 0}, Quat{}, &parent->transform());
  GameObject* b = w.instantiate("Coin", {120, 0, 0}, Quat{}, &parent->transform());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->transform().parent(), &parent->transform());
  EXPECT_NEAR(a->transform().position().x, 110, 1e-4);
  EXPECT_EQ(a->getComponent<Holder>()->goTarget, &a->transform().find("Sparkle")->gameObject());
  EXPECT_EQ(b->getComponent<Holder>()->goTarget, &b->transform().find("Sparkle")->gameObject());
  EXPECT_NEAR(b->transform().find("Sparkle")->position().y, 5, 1e-4);
  // Two instances with one Holder each, as Sparkle has none. No frame has run, so awake() is
  // called within instantiate().
  EXPECT_EQ(gAwakes, 2);
  // An unknown name at run time gives null and a log line, whereas a scene that refers to an
  // unknown template fails to build.
  EXPECT_EQ(w.instantiate("Nope", {}, Quat{}), nullptr);
  EXPECT_TRUE(Log::contains("no template named \"Nope\""));
}

// The instances of a template share the meshes of its recipes, each asked of
// the mesh factory once; a new factory, or the content loaded again, is asked
// again, and a recipe edited in between gives its new mesh.
TEST_F(ContentTest, ATemplateAsksForEachMeshOnceUntilTheFactoryOrTheContentChanges) {
  // Writes a template with two different recipes: the root's size varies and the child's stays 9.
  // One round of requests is therefore two, and the total goes 2, 4, 6 through the test.
  auto coin = [&](int size) {
    write("templates/Coin.json", R"({"name": "Coin", "components": [{"type": "Holder", "mesh": {"shape": "box", "size": )" +
                                     std::to_string(size) + R"(}}], "children": [{"name": "Sparkle", "components": [
                                       {"type": "Holder", "mesh": {"shape": "box", "size": 9}}]}]})");
  };
  coin(1);
  ContentLibrary lib(dir, registry);
  std::vector<std::string> asked;
  // Returns a new Mesh for each request, so equal pointers mean a shared mesh and different ones
  // mean that the factory was asked again.
  auto factory = [&asked](const nlohmann::json& recipe, const std::function<std::string()>&) -> MeshPtr {
    asked.push_back(recipe.dump());
    return std::make_shared<Mesh>();
  };
  lib.setMeshFactory(factory);
  lib.load();
  World w;
  w.setContent(&lib);
  auto meshes = [&] {
    GameObject* o = w.instantiate("Coin", {}, Quat{});
    return std::pair{o->getComponent<Holder>()->mesh, o->transform().find("Sparkle")->gameObject().getComponent<Holder>()->mesh};
  };
  // Two instances have four mesh fields between them, but there are only two recipes to ask for.
  const auto first = meshes(), second = meshes();
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(second, first);
  EXPECT_NE(first.first, first.second);

  // Setting the very same factory again counts as a new one, so meshes made earlier are not used
  // for later instances.
  lib.setMeshFactory(factory);
  const auto third = meshes();
  EXPECT_EQ(asked.size(), 4u);
  // The pair called first still owns its meshes, so a new mesh cannot have been given the same
  // address and the comparison is sound.
  EXPECT_NE(third.first, first.first);

  coin(2);
  // Loads again into the same library, which must take up the edited template and drop the meshes
  // made for the old one.
  lib.load();
  const auto fourth = meshes();
  ASSERT_EQ(asked.size(), 6u);
  EXPECT_NE(fourth.first, third.first);
  // dump() writes the keys in sorted order without spaces, hence this exact text. It is looked for
  // anywhere in the list, so the order in which root and child are asked does not matter.
  EXPECT_TRUE(std::count(asked.begin(), asked.end(), R"({"shape":"box","size":2})")) << asked.back();
}

TEST_F(ContentTest, SceneReloadRecreatesTheSceneKeepsSurvivorsAndTime) {
  ContentLibrary lib(dir, registry);
  lib.load();
  World w;
  w.setContent(&lib);
  w.setBuildList(lib.buildList());
  w.loadSceneNow(0);
  GameObject* engine = w.find("Engine");
  // Loads by name here and by number further down; both mean the second entry of the build list.
  w.loadScene("Scene_1");
  EXPECT_EQ(w.find("Player"), nullptr) << "a load waits for the end of the frame";
  w.frame(1.0 / 60);
  Holder* first = w.findComponent<Holder>("Player");
  ASSERT_NE(first, nullptr);
  first->iCount = 99;  // state that a reload must not keep
  // Half a second of play, so that a clock set back to zero by the load would fall below the noted
  // time.
  for (int i = 0; i < 30; ++i) w.frame(1.0 / 60);
  float before = w.time().time();
  int awakes = gAwakes;
  w.loadScene(1);
  w.frame(1.0 / 60);
  // Looked up again because the load destroyed the object that first points into. The value shows
  // the change: 99 was written to the old component, and the new one has 3 from the file.
  Holder* second = w.findComponent<Holder>("Player");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->iCount, 3);
  // Player has the one Holder in this scene. Engine survives and must not be woken a second time,
  // which would make it two.
  EXPECT_EQ(gAwakes, awakes + 1) << "every scene component is created again";
  EXPECT_EQ(w.find("Engine"), engine) << "a surviving object is the same object";
  EXPECT_EQ(w.find("Engine")->getComponent<Holder>()->iCount, 7);
  EXPECT_GT(w.time().time(), before) << "game time is not reset by a load";
  EXPECT_EQ(w.roots().size(), 3u);  // Engine, Player, Camera
  // The immediate load of scene 0 and the two requested loads of scene 1.
  EXPECT_EQ(w.scenesLoaded(), 3);
}

// destroy() only queues the object. If the load looked at the survival mark alone, Engine would be
// carried over and there would be three roots.
TEST_F(ContentTest, AnImmediateLoadStillDestroysWhatWasQueued) {
  ContentLibrary lib(dir, registry);
  lib.load();
  World w;
  w.setContent(&lib);
  w.setBuildList(lib.buildList());
  w.loadSceneNow(0);
  w.destroy(w.find("Engine"));  // a surviving object, queued for destruction
  w.loadSceneNow(1);
  EXPECT_EQ(w.roots().size(), 2u) << "only the new scene's Player and Camera";
}

TEST_F(ContentTest, ErrorsNameTheFileAndTheJsonPath) {
  struct Case {
    std::string scene, expected;
  };
  const Case cases[] = {
      {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
       "scenes/game.json: /objects/0/components/0/type: unknown component type \"Nope\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "iCont": 1}]}]})",
       "scenes/game.json: /objects/0/components/0/iCont: unknown field \"iCont\" for Holder"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "iCount": "three"}]}]})",
       "scenes/game.json: /objects/0/components/0/iCount: expected a whole number"},
      {R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Holder", "goTarget": {"object": "Ghost"}}]}]}]})",
       "scenes/game.json: /objects/0/children/0/components/0/goTarget: no object at path \"Ghost\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "prefab": {"template": "Gone"}}]}]})",
       "scenes/game.json: /objects/0/components/0/prefab: no template named \"Gone\""},
      {R"({"objects": [{"name": "A", "position": [1, 2]}]})", "scenes/game.json: /objects/0/position: expected [x, y, z]"},
      {R"({"objects": [{"name": "A", "layer": 40}]})", "scenes/game.json: /objects/0/layer: a layer is 0 to 31"},
      {R"({"objects": [{"nme": "A"}]})", "scenes/game.json: /objects/0: missing \"name\""},
      {R"({"objects": [{"name": "A",}]})", "scenes/game.json: not valid JSON"},
      // Numbers the fields cannot hold: the largest unsigned would wrap to -1.
      {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "iCount": 18446744073709551615}]}]})",
       "scenes/game.json: /objects/0/components/0/iCount: number out of the 32-bit range"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "fSpeed": 1e300}]}]})",
       "scenes/game.json: /objects/0/components/0/fSpeed: expected a number within the range of a float"},
      {"{\"objects\": [{\"name\": \"A\",\n  \"position\": [1, 1e400, 0]}]}",
       "scenes/game.json: line 2, column 19: the number 1e400 is beyond the range of a double"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "iBounded": 21}]}]})",
       "scenes/game.json: /objects/0/components/0/iBounded: expected a whole number from 1 to 20, got 21"},
      {R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"iCount": 1}]}]}]})",
       "scenes/game.json: /objects/0/children/0/components/0: missing \"type\""},
      // The reference that fails is named, not one read before or after it.
      {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "goTarget": {"object": "A"}}]},
                       {"name": "B", "children": [{"name": "C", "components": [
                         {"type": "Holder", "iCount": 1, "tTarget": {"object": "Nobody"}, "goList": [{"object": "B"}]}]}]}]})",
       "scenes/game.json: /objects/1/children/0/components/0/tTarget: no object at path \"Nobody\""},
  };
  // Looks for the expected text within the message, so more words may stand around it.
  for (auto& c : cases) {
    std::string err = loadError(c.scene);
    EXPECT_NE(err.find(c.expected), std::string::npos) << "got: " << err << "\nexpected: " << c.expected;
  }
}

// Player is in both files and must become one object with both components, the scene's own first
// and the included one after it. The layer and the child come from the included file alone.
TEST_F(ContentTest, SceneFragmentsJoinObjectsByName) {
  write("scenes/game.json", R"({"include": ["scenes/more.json"], "objects": [
      {"name": "Player", "components": [{"type": "Holder", "iCount": 1}]}]})");
  write("scenes/more.json", R"({"objects": [
      {"name": "Player", "layer": 3, "components": [{"type": "Holder", "iCount": 2, "goTarget": {"object": "Extra"}}],
       "children": [{"name": "Kid"}]},
      {"name": "Extra"}]})");
  ContentLibrary lib(dir, registry);
  lib.load();
  World w;
  w.setContent(&lib);
  // buildScene() hands back what it built, and adopt() takes it into the world, where find() can
  // then reach it.
  w.adopt(lib.buildScene(w, "scenes/game.json"));
  GameObject* p = w.find("Player");
  ASSERT_NE(p, nullptr);
  // Must stop the test if it fails, since the next line indexes the second component and casts it
  // without a check.
  ASSERT_EQ(p->components().size(), 2u);
  EXPECT_EQ(static_cast<Holder*>(p->components()[1].get())->goTarget, w.find("Extra"));
  EXPECT_EQ(p->layer(), 3);
  EXPECT_NE(w.find("Player/Kid"), nullptr);
  EXPECT_EQ(w.roots().size(), 2u);
  // No second load() follows: the next buildScene() has to read the changed file itself.
  write("scenes/more.json", R"({"objects": [{"name": "Player", "components": [{"type": "Nope"}]}]})");
  try {
    lib.buildScene(w, "scenes/game.json");
    ADD_FAILURE() << "accepted an unknown type";
  } catch (const ContentError& e) {
    // The place counts in the joined scene. The faulty component is number 0 in its own file, but
    // the scene already gave Player one, so it is number 1, and the message names both files.
    EXPECT_NE(std::string(e.what()).find("scenes/game.json (with scenes/more.json): /objects/0/components/1/type"),
              std::string::npos)
        << e.what();
  }
}

// A is sound and comes before the faulty B, so a count of 0 shows that objects already built are
// dropped along with the failed scene. The error itself ends in the log and does not leave
// loadSceneNow().
TEST_F(ContentTest, AFailedSceneLeavesNothingBehind) {
  write("scenes/game.json", R"({"objects": [{"name": "A"}, {"name": "B", "components": [{"type": "Nope"}]}]})");
  ContentLibrary lib(dir, registry);
  lib.load();
  World w;
  w.setContent(&lib);
  w.setBuildList(lib.buildList());
  w.loadSceneNow(1);
  w.frame(1.0 / 60);
  EXPECT_EQ(w.objectCount(), 0u);
  EXPECT_TRUE(Log::contains("loading scene \"Scene_1\" failed"));
}

TEST_F(ContentTest, DeepNestingIsRefusedWithItsPlace) {
  // Deep enough to overflow the stack of any reader that walks the values.
  std::string deep = "{\"objects\": [{\"name\": \"A\", \"components\": [{\"type\": \"Holder\", \"iList\": ";
  deep += std::string(100000, '[') + std::string(100000, ']') + "}]}]}";
  std::string err = loadError(deep);
  EXPECT_NE(err.find("scenes/game.json: line 1, column "), std::string::npos) << err;
  EXPECT_NE(err.find("nest more than 200 deep"), std::string::npos) << err;
  write("settings.json", "{\"a\": " + std::string(100000, '{') + std::string(100000, '}') + "}");
  ContentLibrary lib(dir, registry);
  // The limit also holds for a file read by itself, here with nested objects instead of arrays and
  // before any load().
  EXPECT_THROW(lib.readJson("settings.json"), ContentError);
}

TEST_F(ContentTest, TemplatesBuiltFromThemselvesAreRefusedAtLoad) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::string expected;
  };
  // The first template has itself as a child. In the second case A has B as a grandchild and B is
  // based on A, so both ways of using a template must be followed, at any depth.
  const Case cases[] = {
      {{{"templates/Loop.json", R"({"name": "Loop", "children": [{"template": "Loop"}]})"}},
       "templates/Loop.json: /children/0/template: template \"Loop\" is built from itself (Loop -> Loop)"},
      {{{"templates/A.json", R"({"name": "A", "children": [{"name": "x", "children": [{"template": "B"}]}]})"},
        {"templates/B.json", R"({"name": "B", "template": "A"})"}},
       "template \"A\" is built from itself (A -> B -> A)"},
  };
  for (auto& c : cases) {
    for (auto& [file, text] : c.files) write(file, text);
    ContentLibrary lib(dir, registry);
    try {
      lib.load();
      ADD_FAILURE() << "accepted " << c.files[0].first;
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
    // Left in place, these files would make the load of the next case, and of the sound Pair
    // below, fail for the wrong reason.
    for (auto& [file, text] : c.files) fs::remove(dir / file);
  }
  // The same template used twice, side by side, is no cycle.
  write("templates/Pair.json", R"({"name": "Pair", "children": [{"template": "Coin"}, {"template": "Coin"}]})");
  ContentLibrary lib(dir, registry);
  // A check that refused any template it had met before would fail here. What counts is whether a
  // template is still being built further up.
  EXPECT_NO_THROW(lib.load());
}

TEST_F(ContentTest, ValidateBuildsEverySceneAndTemplateAndListsEachFault) {
  ContentLibrary good(dir, registry);
  good.load();
  EXPECT_NO_THROW(good.validate());
  EXPECT_EQ(gAwakes, 0) << "validation runs no script";
  // A template nobody uses yet, and a scene: both are found before any frame.
  write("templates/Bad.json", R"({"name": "Bad", "components": [{"type": "Holder", "iCount": 1.5}]})");
  write("scenes/start.json", R"({"objects": [{"name": "E", "components": [{"type": "Nope"}]}]})");
  ContentLibrary lib(dir, registry);
  // Must pass with both faulty files there: wrong component types and values come to light when
  // something is built, which validate() does.
  lib.load();
  try {
    lib.validate();
    ADD_FAILURE() << "accepted bad content";
  } catch (const ContentError& e) {
    std::string m = e.what();
    // One fault in a scene and one in a template, so the check has to go on after the first. The
    // value 1.5 is refused, not cut to 1.
    EXPECT_NE(m.find("2 faults in the content"), std::string::npos) << m;
    EXPECT_NE(m.find("scenes/start.json: /objects/0/components/0/type: unknown component type \"Nope\""), std::string::npos) << m;
    EXPECT_NE(m.find("templates/Bad.json: /components/0/iCount: expected a whole number"), std::string::npos) << m;
  }
}

// The parts may be checked in any order. Scene 1 and the templates are asked for by hand, which
// leaves scene 0 for checkNext().
TEST_F(ContentTest, ACheckInPartsFindsEachFaultInThePartThatHasItOnce) {
  write("scenes/start.json", R"({"objects": [{"name": "E", "components": [{"type": "Nope"}]}]})");
  ContentLibrary lib(dir, registry);
  lib.load();
  ContentCheck check(lib);
  check.scene(1);
  check.templates();
  EXPECT_FALSE(check.faulty()) << "the scene shown first and the templates are sound";
  EXPECT_FALSE(check.complete());
  // The result says that there was a part left to check, not that it was sound: this one has the
  // fault and still gives true.
  EXPECT_TRUE(check.checkNext()) << "the start scene";
  EXPECT_TRUE(check.complete());
  EXPECT_FALSE(check.checkNext());
  check.scene(0);  // asked again: checked once
  try {
    check.throwFaults();
    ADD_FAILURE() << "accepted bad content";
  } catch (const ContentError& e) {
    const std::string m = e.what();
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the message begins with these words.
    EXPECT_EQ(m.rfind("content does not load:", 0), 0u) << m;
    EXPECT_NE(m.find("scenes/start.json: /objects/0/components/0/type: unknown component type \"Nope\""), std::string::npos)
        << m;
  }
  EXPECT_EQ(gAwakes, 0) << "checking runs no script";
}

TEST(Settings, OverridesFollowTheFileTypes) {
  Settings s = Settings::fromJson(nlohmann::json::parse(R"({"frameRate": 60, "ads": {"serverBase": "http://x", "enabled": true}})"),
                                  "settings.json");
  EXPECT_EQ(s.getString("ads.serverBase"), "http://x");
  // The lookup is passed in, so the test does not touch the real environment; null stands for a
  // variable that is not set. The name is a prefix and then the key in capitals, with the dot
  // turned into an underscore.
  s.applyEnvironment([](const char* name) -> const char* {
    return std::string(name) == "GLENMARROW_ADS_SERVERBASE" ? "http://127.0.0.1:8080" : nullptr;
  });
  EXPECT_EQ(s.getString("ads.serverBase"), "http://127.0.0.1:8080");
  // The text is read as the type the file already has: frameRate is a number there, so 30 is taken
  // and "fast" further down is refused.
  s.applyOverride("frameRate=30");
  EXPECT_EQ(s.getInt("frameRate"), 30);
  s.applyOverride("ads.enabled=false");
  // The fallback is true on purpose: if the key were lost, the check for false would fail.
  EXPECT_FALSE(s.getBool("ads.enabled", true));
  EXPECT_THROW(s.applyOverride("frameRate=fast"), std::invalid_argument);
  // An override can change a key that the file has, but cannot add one.
  EXPECT_THROW(s.applyOverride("nosuch=1"), std::invalid_argument);
  EXPECT_THROW(s.applyOverride("novalue"), std::invalid_argument);
  EXPECT_EQ(s.getInt("frameRate"), 30) << "a refused override changes nothing";
}

TEST(Settings, DeclaredRangesHoldForTheFileAndEveryOverride) {
  Settings s = Settings::fromJson(nlohmann::json::parse(R"({"frameRate": 60, "ads": {"serverBase": "http://x"}})"),
                                  "settings.json");
  s.declareNumber("frameRate", 1, 1000);
  s.declareText("ads.serverBase", [](std::string_view t) { return t.starts_with("http") ? "" : "an address"; });
  // Just outside each end, a negative number, and one too large for 32 bits, which must be refused
  // and not wrap round into the range.
  for (const char* bad : {"frameRate=-1", "frameRate=0", "frameRate=9999999999", "frameRate=1001"}) {
    try {
      s.applyOverride(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("expected a number from 1 to 1000"), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(s.applyEnvironment([](const char* n) -> const char* {
                 return std::string(n) == "GLENMARROW_ADS_SERVERBASE" ? "ftp://x" : nullptr;
               }),
               std::invalid_argument);
  EXPECT_EQ(s.getInt("frameRate"), 60);
  EXPECT_EQ(s.getString("ads.serverBase"), "http://x") << "a refused override changes nothing";
  // The upper limit itself is allowed.
  s.applyOverride("frameRate=1000");
  EXPECT_EQ(s.getInt("frameRate"), 1000);

  Settings file = Settings::fromJson(nlohmann::json::parse(R"({"frameRate": 0})"), "settings.json");
  try {
    // The file's value is checked when the range is declared, not in fromJson(). The error is then
    // a ContentError with file and path, while a refused override throws std::invalid_argument.
    file.declareNumber("frameRate", 1, 1000);
    ADD_FAILURE() << "accepted a frame rate of 0 in the file";
  } catch (const ContentError& e) {
    EXPECT_NE(std::string(e.what()).find("settings.json: /frameRate: expected a number from 1 to 1000, got 0"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace gm
