// A network's full-screen ad on the screen: while it is up it has the
// touches (the game's scripts see none), and a tap on its close button, a
// press and then a release, closes it.
#include <gtest/gtest.h>

#include "engine/adnet/ad_network_screen.h"
#include "engine/core/world.h"

namespace gm {
namespace {

struct TapCounter : Component {
  GM_COMPONENT(TapCounter)
 public:
  int presses = 0, releases = 0;
  void update() override {
    presses += world().input().pointerWentDown();
    releases += world().input().pointerWentUp();
  }
};

struct AdOnScreen : ::testing::Test {
  World world;
  AdNetworkScreen* screen = nullptr;
  TapCounter* game = nullptr;
  AdOnScreen() {
    world.input().setScreen(540, 960);
    screen = world.createObject("Engine")->addComponent<AdNetworkScreen>();  // runs before the game's scripts
    game = world.createObject("Game")->addComponent<TapCounter>();
    world.frame(1.0 / 60);
  }
  void tap(Vec2 at) {
    world.input().beginFrame();
    world.input().pointerDown(at);
    world.frame(1.0 / 60);
    world.input().beginFrame();
    world.input().pointerUp(at);
    world.frame(1.0 / 60);
  }
  Vec2 closeButton() const {
    AdNetworkScreen::Rect r = screen->closeButtonRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
  }
};

TEST_F(AdOnScreen, ItTakesTheTouchesAndClosesOnATapOfItsButton) {
  tap({270, 480});
  EXPECT_EQ(game->presses, 1);
  ASSERT_TRUE(screen->simulation().showFullScreen("StartApp", AdFormat::Interstitial, false, {}));
  world.frame(1.0 / 60);
  tap({270, 480});  // on the ad, not its button
  EXPECT_NE(screen->simulation().fullScreen(), nullptr);
  tap(closeButton());
  EXPECT_EQ(screen->simulation().fullScreen(), nullptr) << "the release on the button closes the ad";
  EXPECT_EQ(game->presses, 1) << "no touch of the ad reached the game";
  EXPECT_EQ(game->releases, 1);
  tap({270, 480});
  EXPECT_EQ(game->presses, 2) << "the game has the touches again";
}

}  // namespace
}  // namespace gm
