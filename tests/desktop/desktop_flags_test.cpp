// The desktop front end makes its first scene on the loading worker: a bad
// --scene or --input still stops it with the flag named and exit status 2,
// before the scene is made, so nothing of that scene reaches the save.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "game/host/kestrova_engine.h"
#include "platform/desktop/desktop_app.h"
#include "platform/native/sqlite_store.h"
#include "tests/desktop/forked_desktop.h"
#include "tests/desktop/xvfb_display.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

TEST(DesktopFlags, ABadSceneOrInputStopsTheStartBeforeTheSceneIsMade) {
  GM_REQUIRE_XVFB();
  ::gm::testing::XvfbDisplay::shared().useInThisProcess();
  const fs::path dir = fs::temp_directory_path() / ("gm-desktop-flags-" + std::to_string(::getpid()));
  struct Case {
    int scene;
    const char* input;
    const char* message;
  } cases[] = {
      {99, nullptr, "glenmarrow: --scene 99: no such scene (the build list of "},
      // The start scene, whose first script sets up a key of the save as it wakes.
      {0, "/dev/zero", "glenmarrow: --input /dev/zero: an input script is at most 4 MiB"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const ::gm::testing::ForkedEnding e = ::gm::testing::runForked(dir / "stderr.txt", [&] {
      DesktopOptions o;
      o.dataDir = dir / "data";
      o.scene = c.scene;
      if (c.input) o.inputFile = c.input;
      o.seconds = 1;
      o.mute = true;
      return runDesktop(o);
    });
    const std::string& said = e.errors;
    ASSERT_TRUE(e.exited) << said;
    EXPECT_EQ(e.status, 2) << said;
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    EXPECT_FALSE(openSqliteStore(dir / "data")->hasKey(kestrova_engine::kPolicyAcceptedKey))
        << "the scene woke before the flag was refused";
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace gm
