// Every content file loads: the build list's scenes, every template, the
// sound recipes, animations and settings. Content errors are found here, not
// by playing.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "platform/headless/harness.h"

namespace gm {
namespace {

TEST(ContentFiles, EverySceneAndTemplateLoads) {
  Harness h;  // loads templates, sounds, animations, physics and settings, or throws
  World& w = h.world();
  ASSERT_GE(w.buildList().size(), 2u);
  EXPECT_EQ(w.buildList()[1].name, "Scene_1");
  for (int i = 0; i < int(w.buildList().size()); ++i) {
    Log::clear();
    h.loadScene(i);
    h.frames(2);
    EXPECT_EQ(w.activeSceneIndex(), i);
    EXPECT_FALSE(Log::contains("failed")) << w.buildList()[i].file;
    EXPECT_GT(w.objectCount(), 0u) << w.buildList()[i].file;
  }
  auto& lib = h.runtime().content();
  for (auto& name : lib.templateNames()) {
    GameObject* o = w.instantiate(name, {}, Quat{});
    EXPECT_NE(o, nullptr) << name;
    w.destroy(o);
  }
  h.frames(1);
}

TEST(ContentFiles, EverySettingHasADeclaredRange) {
  Harness h;
  for (auto& [key, value] : h.runtime().settings().all())
    EXPECT_TRUE(h.runtime().settings().declared(key)) << key << ": declare it in game/common/game_settings.cpp";
}

TEST(ContentFiles, StartSceneRunsHeadlessOnTheVirtualClock) {
  Harness h;
  h.loadScene(0);
  h.seconds(2);
  EXPECT_NEAR(h.world().time().time(), 2.0f, 1e-4);
  EXPECT_EQ(h.world().time().frameCount(), 120);
}

}  // namespace
}  // namespace gm
