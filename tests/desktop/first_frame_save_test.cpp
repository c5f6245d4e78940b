// The window front end makes the first frame's saves once that frame is on
// screen. A game killed right after its first frame keeps every earlier
// save whole (and has written nothing of the frame yet); one killed a few
// frames later has saved what the first frame set up.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/store/key_value_store.h"
#include "game/track/global_achievement_controller.h"
#include "game/track/missions_controller.h"
#include "platform/desktop/desktop_app.h"
#include "platform/native/sqlite_store.h"
#include "tests/desktop/xvfb_display.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

struct FirstFrameSaves : ::testing::Test {
  fs::path data = fs::temp_directory_path() / ("gm-first-save-" + std::to_string(::getpid()));

  void SetUp() override {
    GM_REQUIRE_XVFB();
    ::gm::testing::XvfbDisplay::shared().useInThisProcess();
    fs::remove_all(data);
    // An earlier session's progress, and no missions handed out yet.
    std::unique_ptr<KeyValueStore> earlier = openSqliteStore(data);
    earlier->setInt("Total_money", 9000);
    ASSERT_TRUE(earlier->save());
  }
  void TearDown() override { fs::remove_all(data); }

  // Plays the menu scene in a child process that is killed (no quit, no
  // save at exit) once `frames` frames have been presented.
  int killedAfter(int frames) {
    const pid_t pid = fork();
    if (pid == 0) {
      DesktopOptions o;
      o.scene = 1;
      o.dataDir = data;
      o.mute = true;
      int shown = 0;
      o.afterFrame = [&](double) {
        if (++shown == frames) ::raise(SIGKILL);
      };
      runDesktop(o);
      ::_exit(3);  // ended without being killed
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
  }
  std::unique_ptr<KeyValueStore> reopen() const { return openSqliteStore(data); }
};

TEST_F(FirstFrameSaves, AKillRightAfterTheFirstFrameKeepsEarlierSavesWhole) {
  ASSERT_EQ(killedAfter(1), SIGKILL);
  auto store = reopen();
  EXPECT_EQ(store->backend().description().rfind("SQLite store", 0), 0u) << "the file opens as ours";
  EXPECT_EQ(store->getInt("Total_money"), 9000);
  EXPECT_FALSE(store->hasKey(MissionsControllerCS::kNextMissionKey)) << "the first frame syncs nothing to disk";
}

TEST_F(FirstFrameSaves, AreMadeOnceTheFirstFrameIsOnScreen) {
  ASSERT_EQ(killedAfter(3), SIGKILL);
  auto store = reopen();
  EXPECT_EQ(store->getInt("Total_money"), 9000);
  EXPECT_TRUE(store->hasKey(MissionsControllerCS::kNextMissionKey));
  EXPECT_TRUE(store->hasKey(GlobalAchievementControllerCS::achievementKey(0)));
}

}  // namespace
}  // namespace gm
