// The 3D-text HUD with a stand-in run: the run controller, player controller
// and powerups controller are present but switched off, so the test sets the
// distance, currency and score they report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <functional>
#include <limits>
#include <utility>

#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"
#include "game/track/global_achievement_controller.h"
#include "game/track/missions_controller.h"
#include "game/track/powerups_main_controller.h"
#include "game/ui/hud_controller.h"
#include "game/ui/interface_rules.h"
#include "engine/ui/mesh_renderer.h"
#include "engine/ui/text_mesh.h"
#include "engine/ui/widget.h"
#include "game/ui/menu_script.h"
#include "game/ui/widget/ngui_menu_script.h"
#include "tests/game/ui_test_support.h"

namespace gm {
namespace {

using MT = MissionsControllerCS::MissionTypes;

// The HUD over a stand-in run.
struct StandInRun {
  StandInRun() {
    World& w = h.world();
    GameObject* player = w.createObject("Player");
    game = idle(player->addComponent<InGameScriptCS>());
    game->customMenuEnabled = true;
    controls = idle(player->addComponent<ControllerScriptCS>());
    powerups = idle(player->addComponent<PowerupsMainControllerCS>());
    missions = player->addComponent<MissionsControllerCS>();
    achievements = player->addComponent<GlobalAchievementControllerCS>();
    EXPECT_NE(w.instantiate("HUDMainGroup", {-10000, 0, 0}, Quat{}), nullptr);
    // Shown, as the menu controller does when a run starts.
    w.find("HUDMainGroup/HUDGroup")->transform().setLocalPosition({0, 0, 0});
    h.frames(1);
    hud = h.component<HUDControllerCS>("HUDMainGroup");
    EXPECT_NE(hud, nullptr);
  }
  template <class T>
  static T* idle(T* c) {
    c->setEnabled(false);  // never starts: the test plays its part
    return c;
  }
  float depth(const char* box) { return h.world().find(box)->transform().localScale().z; }
  GameObject* distanceNotifier() { return h.world().find("HUDMainGroup/HUDGroup/DistanceNotifier"); }
  std::string distanceText() { return uitest::textOf(h, "HUDMainGroup/HUDGroup/DistanceNotifier/Text_Distance"); }

  Harness h;
  InGameScriptCS* game = nullptr;
  ControllerScriptCS* controls = nullptr;
  PowerupsMainControllerCS* powerups = nullptr;
  MissionsControllerCS* missions = nullptr;
  GlobalAchievementControllerCS* achievements = nullptr;
  HUDControllerCS* hud = nullptr;
};

class HudRun : public ::testing::Test, public StandInRun {};

constexpr const char* kScoreBox = "HUDMainGroup/HUDGroup/HUDScoreGroup/HUD_Score_BG";
constexpr const char* kCurrencyBox = "HUDMainGroup/HUDGroup/HUDCurrencyGroup/HUD_Currency_BG";

TEST_F(HudRun, ScoreGrowsByWholeMetresPerSampleAndDropsTheFraction) {
  controls->fCurrentMileage = 10.7f;
  h.seconds(1);
  EXPECT_EQ(game->iLevelScore, 10);
  controls->fCurrentMileage = 11.5f;  // 0.8 m in one sample: nothing
  h.seconds(1);
  EXPECT_EQ(game->iLevelScore, 10);
  controls->fCurrentMileage = 12.6f;  // 1.1 m: one point, never more than was run
  h.seconds(1);
  EXPECT_EQ(game->iLevelScore, 11);
  EXPECT_EQ(uitest::textOf(h, "HUDMainGroup/HUDGroup/HUDScoreGroup/HUD_Score_Text"), "11");
  EXPECT_EQ(missions->progressOf(MT::Score), 11);
  EXPECT_EQ(achievements->progressOf(GlobalAchievementControllerCS::GlobalAchievementTypes::Score), 11);
  // About ten samples a second, each one Distance count.
  EXPECT_NEAR(missions->progressOf(MT::Distance), 30, 3);

  powerups->iCurrencyUnits = 42;
  game->bGamePaused = true;  // paused: nothing counts, nothing is written
  controls->fCurrentMileage = 100.f;
  h.seconds(1);
  EXPECT_EQ(game->iLevelScore, 11);
  EXPECT_EQ(uitest::textOf(h, "HUDMainGroup/HUDGroup/HUDCurrencyGroup/HUD_Currency_Text"), "0");
  game->bGamePaused = false;
  h.seconds(0.2);
  EXPECT_EQ(uitest::textOf(h, "HUDMainGroup/HUDGroup/HUDCurrencyGroup/HUD_Currency_Text"), "42");
}

// The texts are made again only when their number changes: a text that
// something else wrote meanwhile must still come back to the number.
TEST_F(HudRun, ScoreAndCurrencyTextsFollowTheirNumbersWhateverElseWroteThem) {
  constexpr const char* kScore = "HUDMainGroup/HUDGroup/HUDScoreGroup/HUD_Score_Text";
  constexpr const char* kCurrency = "HUDMainGroup/HUDGroup/HUDCurrencyGroup/HUD_Currency_Text";
  auto text = [&](const char* path) { return h.world().findComponent<TextMesh>(path); };
  game->iLevelScore = 7;
  powerups->iCurrencyUnits = 3;
  h.seconds(0.1);
  EXPECT_EQ(uitest::textOf(h, kScore), "7");
  EXPECT_EQ(uitest::textOf(h, kCurrency), "3");
  text(kScore)->setText("stale");
  text(kCurrency)->setText("stale");
  h.seconds(0.1);
  EXPECT_EQ(uitest::textOf(h, kScore), "7");
  EXPECT_EQ(uitest::textOf(h, kCurrency), "3");
  game->iLevelScore = -12;
  powerups->iCurrencyUnits = 2147483647;
  h.seconds(0.1);
  EXPECT_EQ(uitest::textOf(h, kScore), "-12");
  EXPECT_EQ(uitest::textOf(h, kCurrency), "2147483647");
}

TEST_F(HudRun, DigitBoxesWidenOneDigitPerResize) {
  EXPECT_FLOAT_EQ(depth(kScoreBox), 0.45f);
  game->iLevelScore = 9;
  h.seconds(1.6);
  EXPECT_FLOAT_EQ(depth(kScoreBox), 0.45f);
  game->iLevelScore = 10;
  h.seconds(0.5);
  EXPECT_FLOAT_EQ(depth(kScoreBox), 0.85f);
  game->iLevelScore = 100;
  h.seconds(0.5);
  EXPECT_FLOAT_EQ(depth(kScoreBox), 1.25f);

  // A jump of three digits catches up over three calls, then stops.
  powerups->iCurrencyUnits = 1000;
  float seen[4];
  for (float& d : seen) {
    h.seconds(0.5);
    d = depth(kCurrencyBox);
  }
  EXPECT_FLOAT_EQ(seen[0], 0.85f);
  EXPECT_FLOAT_EQ(seen[1], 1.25f);
  EXPECT_FLOAT_EQ(seen[2], 1.65f);
  EXPECT_FLOAT_EQ(seen[3], 1.65f);
}

TEST(HudDistanceNotice, StartsAtRoundedMultiplesOf500) {
  struct Case {
    float metres;
    bool notice;
    const char* text;
  };
  for (Case c : {Case{0.f, false, ""}, Case{499.4f, false, ""}, Case{499.5f, true, "500"}, Case{500.5f, true, "500"},
                 Case{1000.f, true, "1000"}, Case{750.f, false, ""}}) {
    StandInRun run;
    run.controls->fCurrentMileage = c.metres;
    run.h.frames(3);
    GameObject* n = run.distanceNotifier();
    EXPECT_EQ(n->activeSelf(), c.notice) << c.metres;
    if (c.notice) {
      EXPECT_EQ(run.distanceText(), c.text);
    }
  }
}

// Whole intervals and others, rounding half to even, signs and the far ends.
TEST(HudDistanceNotice, IsDueAtRoundedMultiplesOfTheInterval) {
  struct Case {
    float metres, interval;
    bool due;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (Case c : {Case{500, 500, true}, {499.5f, 500, true}, {1500.5f, 500, true}, {2501.5f, 500, false},
                 {1249.6f, 250, true}, {750, 500, false}, {-1000, 500, true}, {3e7f, 500, true}, {3e7f + 256, 500, false},
                 {25, 12.5f, true}, {37.5f, 12.5f, false}, {50.4f, 12.5f, true}, {100, 0, false}, {100, -50, false},
                 {0, 500, false}, {nan, 500, false}, {1e20f, 500, false}, {1e20f, 1e20f, true}})
    EXPECT_EQ(distanceNoticeDue(c.metres, c.interval), c.due) << c.metres << " every " << c.interval;
}

TEST_F(HudRun, ADistanceNoticeGrowsHidesAndBlocksTheNextUntilHidden) {
  controls->fCurrentMileage = 500.f;
  h.frames(3);
  ASSERT_TRUE(distanceNotifier()->activeSelf());
  controls->fCurrentMileage = 1000.f;  // while the notice runs: no new one
  float biggest = 0;
  int frames = 0;
  while (distanceNotifier()->activeSelf() && frames++ < 300) {
    EXPECT_EQ(distanceText(), "500");
    biggest = std::max(biggest, distanceNotifier()->transform().localScale().x);
    h.frames(1);
  }
  EXPECT_GE(biggest, 1.65f);
  EXPECT_LT(frames, 300);
  h.frames(3);  // hidden, the next multiple starts a new notice
  EXPECT_TRUE(distanceNotifier()->activeSelf());
  EXPECT_EQ(distanceText(), "1000");
}

// The screen rectangle a renderer's mesh covers, seen through the HUD camera.
struct ScreenRect {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  bool overlaps(const ScreenRect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};
ScreenRect screenRectOf(Harness& h, const char* path) {
  ScreenRect r;
  Camera* cam = h.world().findComponent<Camera>(uitest::kHudCamera);
  auto* mr = h.world().findComponent<MeshRenderer>(path);
  EXPECT_TRUE(cam && mr && mr->mesh) << path;
  if (!cam || !mr || !mr->mesh) return r;
  for (Vec3 v : mr->mesh->positions) {
    Vec3 s = cam->worldToScreenPoint(mr->transform().transformPoint(v));
    r.x0 = std::min(r.x0, s.x), r.x1 = std::max(r.x1, s.x);
    r.y0 = std::min(r.y0, s.y), r.y1 = std::max(r.y1, s.y);
  }
  return r;
}

constexpr const char* kNotifier = "HUDMainGroup/HUDGroup/MissionNotifier";
constexpr const char* kNoticePanel = "HUDMainGroup/HUDGroup/MissionNotifier/Panel";

// Runs the notice to its end; returns the lowest local height it reached.
float playNotice(StandInRun& r, const std::function<void(int frame)>& during = {}) {
  Transform& notifier = r.h.world().find(kNotifier)->transform();
  float lowest = notifier.localPosition().y;
  int frames = 0;
  while (r.hud->missionDropDownState != -1 && frames++ < 600) {
    lowest = std::min(lowest, notifier.localPosition().y);
    if (during) during(frames);
    r.h.frames(1);
  }
  return lowest;
}

TEST_F(HudRun, ACompletedMissionDropsTheNoticeAndLiftsItAgain) {
  Transform& notifier = h.world().find(kNotifier)->transform();
  const float hidden = hud->fMissionNoticeHiddenHeight;
  ASSERT_GE(notifier.localPosition().y, hidden - 1);
  missions->incrementMissionCount(MT::StartGame);  // the list opens with "Start your first run"
  EXPECT_EQ(hud->missionDropDownState, 0);
  EXPECT_EQ(uitest::textOf(h, "HUDMainGroup/HUDGroup/MissionNotifier/Text_MissionDescription"),
            "DONE!\nStart your first run");
  EXPECT_LE(playNotice(*this), hud->fMissionNoticeShownHeight + 0.1f);
  EXPECT_GE(notifier.localPosition().y, hidden - 1);
  EXPECT_LE(notifier.localPosition().y, hidden);
  EXPECT_FLOAT_EQ(notifier.position().x, -10000.f);  // only the height moves
}

// Notices that come together (two missions done in one step, or one while
// another shows) move the notice as one does: only the latest notice's
// sequence runs, and none lingers to speed up the notices after it.
TEST_F(HudRun, NoticesThatComeTogetherMoveTheNoticeAsOneDoes) {
  auto noticeFrames = [&](int notices) {
    for (int i = 0; i < notices; ++i) missions->startTask(hud->displayMissionDescriptionDropDown("DONE!\nA mission"));
    int frames = 0;
    playNotice(*this, [&](int) { ++frames; });
    return frames;
  };
  const int one = noticeFrames(1);
  ASSERT_GT(one, 30);
  EXPECT_NEAR(noticeFrames(2), one, 2);
  EXPECT_NEAR(noticeFrames(1), one, 2);  // nothing left over from the pair
  missions->startTask(hud->displayMissionDescriptionDropDown("DONE!\nA mission"));
  h.frames(one / 3);  // a second notice halfway down takes the first over
  missions->startTask(hud->displayMissionDescriptionDropDown("DONE!\nAnother"));
  playNotice(*this);
  EXPECT_EQ(uitest::textOf(h, "HUDMainGroup/HUDGroup/MissionNotifier/Text_MissionDescription"), "DONE!\nAnother");
  EXPECT_NEAR(noticeFrames(1), one, 2);
}

// The menus' mission text, in both front ends: counts made while no menu
// with it is up leave it to the moment the pause or missions menu is shown;
// while one is up, every count that shows in it (a kind an active mission
// has, or one that completes a mission) is written at once.
struct MissionTextCase {
  const char* interface;
  // Shows (or closes) the pause or the missions menu.
  std::function<void(Harness&, bool pause, bool show)> menu;
  // The pause and the missions menus' texts.
  std::function<std::pair<std::string, std::string>(Harness&)> texts;
};

void PrintTo(const MissionTextCase& c, std::ostream* os) { *os << c.interface; }

class MenuMissionText : public ::testing::TestWithParam<MissionTextCase> {};

TEST_P(MenuMissionText, IsWrittenWhenShownAndFollowsTheCountsWhileUp) {
  const MissionTextCase& c = GetParam();
  setenv("GLENMARROW_INTERFACE", c.interface, 1);
  Harness h;
  h.store().setInt("PolicyAccepted", 1);
  h.loadScene(1);
  h.frames(2);
  unsetenv("GLENMARROW_INTERFACE");
  auto* missions = h.component<MissionsControllerCS>("Player");
  ASSERT_NE(missions, nullptr);
  auto shown = [&](MT type) {
    for (int slot : missions->iActiveMissions)
      if (missions->missions[size_t(slot)].missionType == type) return true;
    return false;
  };
  int hidden = -1, visible = -1;  // visible: two counts do not complete it
  for (int t = 0; t < MissionsControllerCS::kMissionTypeCount; ++t)
    if (!shown(MT(t))) hidden = t;
  for (int slot : missions->iActiveMissions) {
    const auto& m = missions->missions[size_t(slot)];
    if (m.missionCount > missions->progressOf(m.missionType) + 2) visible = int(m.missionType);
  }
  ASSERT_GE(visible, 0);
  ASSERT_GE(hidden, 0) << "every kind is shown: the list needs a kind no active mission has";
  const std::pair<std::string, std::string> opening = c.texts(h);
  ASSERT_EQ(opening.first, missions->missionsText());
  ASSERT_EQ(opening.second, missions->missionsText());

  // Counted with only the main menu up: shown with the pause menu.
  missions->incrementMissionCount(MT(visible));
  c.menu(h, true, true);
  EXPECT_EQ(c.texts(h).first, missions->missionsText());
  EXPECT_NE(c.texts(h).first, opening.first);
  // Counted while it is up: at once.
  missions->incrementMissionCount(MT(visible));
  EXPECT_EQ(c.texts(h).first, missions->missionsText());
  const std::string before = c.texts(h).first;
  missions->incrementMissionCount(MT(hidden), 3);
  EXPECT_EQ(c.texts(h).first, before);
  c.menu(h, true, false);

  // A mission completed with no menu up: the next one shows in the missions menu.
  const std::vector<int> slots = missions->iActiveMissions;
  const auto& first = missions->missions[size_t(slots[0])];
  missions->incrementMissionCount(first.missionType, first.missionCount);
  ASSERT_NE(missions->iActiveMissions, slots);
  c.menu(h, false, true);
  EXPECT_EQ(c.texts(h).second, missions->missionsText());
  EXPECT_NE(c.texts(h).second, before);
}

INSTANTIATE_TEST_SUITE_P(
    BothInterfaces, MenuMissionText,
    ::testing::Values(
        MissionTextCase{"text",
                        [](Harness& h, bool pause, bool show) {
                          auto* m = h.component<MenuScriptCS>("MenuGroup");
                          const int menu = pause ? MenuScriptCS::PauseMenu : MenuScriptCS::MissionsMenu;
                          if (show) m->ShowMenu(menu);
                          else m->CloseMenu(menu);
                        },
                        [](Harness& h) {
                          auto* m = h.component<MenuScriptCS>("MenuGroup");
                          return std::pair<std::string, std::string>{m->tmPauseMenuMissionList->text(), m->tmMissionsMenuMissionList->text()};
                        }},
        MissionTextCase{"widgets",
                        [](Harness& h, bool pause, bool show) {
                          auto* m = h.component<NGUIMenuScript>("UI Root (2D)");
                          const NGUIMenus menu = pause ? NGUIMenus::PauseMenu : NGUIMenus::MissionsMenu;
                          if (show) m->ShowMenu(menu);
                          else m->CloseMenu(menu);
                        },
                        [](Harness& h) {
                          auto* m = h.component<NGUIMenuScript>("UI Root (2D)");
                          return std::pair<std::string, std::string>{m->uilMissionPauseMenuText->text(), m->uilMissionMissionMenuText->text()};
                        }}),
    [](const ::testing::TestParamInfo<MissionTextCase>& info) { return std::string(info.param.interface); });

TEST(HudMissionNotice, IsOutOfSightAtRestAndCoversNeitherScoreNorPause) {
  for (auto [w, hgt] : {std::pair{540, 960}, std::pair{1080, 2400}, std::pair{768, 1024}}) {
    Harness h;
    h.world().input().setScreen(w, hgt);
    h.loadScene(1);
    h.frames(2);
    h.component<InGameScriptCS>("Player")->launchGame();
    h.frames(2);
    ASSERT_TRUE(uitest::shown(h, "HUDMainGroup/HUDGroup"));
    auto* hud = h.component<HUDControllerCS>("HUDMainGroup");
    h.component<MissionsControllerCS>("Player")->stopAllTasks();  // the first run's mission notice
    Transform& notifier = h.world().find(kNotifier)->transform();
    const Vec3 rest = notifier.localPosition();
    notifier.setLocalPosition({rest.x, hud->fMissionNoticeHiddenHeight - 1, rest.z});  // the lowest rest
    EXPECT_GT(screenRectOf(h, kNoticePanel).y0, float(hgt)) << w << "x" << hgt << ": seen at rest";
    notifier.setLocalPosition({rest.x, hud->fMissionNoticeShownHeight, rest.z});
    const ScreenRect notice = screenRectOf(h, kNoticePanel);
    EXPECT_GE(notice.x0, 0.f) << w << "x" << hgt;
    EXPECT_LE(notice.x1, float(w)) << w << "x" << hgt;
    for (const char* covered : {kScoreBox, kCurrencyBox, "HUDMainGroup/HUDGroup/HUDPause"})
      EXPECT_FALSE(notice.overlaps(screenRectOf(h, covered))) << covered << " at " << w << "x" << hgt;
  }
}

TEST_F(HudRun, HidingTheHudDuringANoticeDoesNotReplayIt) {
  Transform& group = h.world().find("HUDMainGroup/HUDGroup")->transform();
  Transform& notifier = h.world().find(kNotifier)->transform();
  missions->incrementMissionCount(MT::StartGame);
  playNotice(*this, [&](int frame) {
    if (frame == 20) group.setLocalPosition({0, 1000, 0});  // paused: the HUD goes away
    if (frame == 80) group.setLocalPosition({0, 0, 0});     // and comes back
    const float y = notifier.localPosition().y;
    EXPECT_GE(y, hud->fMissionNoticeShownHeight - 0.5f) << "frame " << frame;
    EXPECT_LE(y, hud->fMissionNoticeHiddenHeight + 0.5f) << "frame " << frame;
  });
  EXPECT_EQ(hud->missionDropDownState, -1);
  EXPECT_GE(notifier.localPosition().y, hud->fMissionNoticeHiddenHeight - 1);
}

}  // namespace
}  // namespace gm
