// The desktop front end checks its first scene and the templates before the
// first frame and every other scene after it, one a frame: bad content in a
// scene not shown first still stops the game, within its first frames and
// with the fault named, and one in the first scene stops it before any.
// A scene loaded before its turn is checked as it loads.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/content/content_error.h"
#include "platform/desktop/desktop_app.h"
#include "platform/headless/runtime.h"
#include "tests/desktop/forked_desktop.h"
#include "tests/desktop/xvfb_display.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUnknownType = R"({"objects": [{"name": "E", "components": [{"type": "Nope"}]}]})";
constexpr const char* kFault = "/objects/0/components/0/type: unknown component type \"Nope\"";

struct LateContentCheck : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("gm-late-check-" + std::to_string(::getpid()));
  fs::path content = dir / "content";

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(GM_CONTENT_DIR, content, fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(dir); }
  void breakScene(const std::string& file) { std::ofstream(content / file) << kUnknownType; }

  struct Ending {
    int status = -1;
    int frames = 0;  // presented
    std::string errors;
  };
  // The run's menu played in a child process for at most two seconds.
  Ending play() {
    int frames = 0;
    const ::gm::testing::ForkedEnding child = ::gm::testing::runForked(dir / "stderr.txt", [&] {
      DesktopOptions o;
      o.contentDir = content;
      o.dataDir = dir / "data";
      o.scene = 1;
      o.seconds = 2;
      o.mute = true;
      o.afterFrame = [&](double) { ++frames; };
      const int status = runDesktop(o);
      // The frames presented ride in the exit status beside the failure bit.
      return std::min(frames, 99) * 2 + (status != 0);
    });
    Ending e;
    e.errors = child.errors;
    if (!child.exited) return e;
    e.status = child.status % 2;
    e.frames = child.status / 2;
    return e;
  }
};

TEST_F(LateContentCheck, ABadSceneStopsTheGameAfterOrBeforeTheFirstFrame) {
  GM_REQUIRE_XVFB();
  ::gm::testing::XvfbDisplay::shared().useInThisProcess();
  struct Case {
    const char* scene;  // broken
    bool framesShown;
  } cases[] = {
      {"scenes/Scene_1_MecAnim.json", true},  // checked after the first frame
      {"scenes/Scene_1.json", false},         // the one shown first
  };
  for (const Case& c : cases) {
    SetUp();
    breakScene(c.scene);
    const Ending e = play();
    EXPECT_EQ(e.status, 1) << c.scene << "\n" << e.errors;
    EXPECT_NE(e.errors.find("glenmarrow: bad content: content does not load:"), std::string::npos) << e.errors;
    EXPECT_NE(e.errors.find(std::string(c.scene) + ": " + kFault), std::string::npos) << e.errors;
    if (c.framesShown) {
      EXPECT_GE(e.frames, 1) << c.scene;
      EXPECT_LT(e.frames, 20) << c.scene << ": found within the first frames, not at the end of the run";
    } else {
      EXPECT_EQ(e.frames, 0) << c.scene;
    }
  }
}

TEST_F(LateContentCheck, ASceneLoadedBeforeItsTurnIsCheckedAsItLoads) {
  breakScene("scenes/Banners.json");
  RuntimeOptions o;
  o.contentDir = content;
  o.firstScene = 1;
  Log::setEcho(false);
  Runtime runtime(o);  // Banners is not checked yet
  try {
    runtime.start(3);
    ADD_FAILURE() << "a bad scene loaded";
  } catch (const ContentError& e) {
    EXPECT_NE(std::string(e.what()).find(std::string("scenes/Banners.json: ") + kFault), std::string::npos) << e.what();
  }
  // Nor does a load from within a frame build it; the next check says why.
  EXPECT_FALSE(runtime.world().loadSceneNow(3));
  EXPECT_THROW(runtime.checkNextContent(), ContentError);
  Log::setEcho(true);
}

}  // namespace
}  // namespace gm
