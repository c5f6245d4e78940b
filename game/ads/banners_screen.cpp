/*
 * Builds both banners in start on one shared ad simulation, taken from the world's network screen
 * or from one added to this object when none exists. Two inputs then lead to the same goBack: the
 * back key polled in update and a mouse release tested in onGUI.
 */
#include "game/ads/banners_screen.h"

#include "engine/adnet/ad_network_screen.h"
#include "engine/core/world.h"
#include "game/ui/ui_taps.h"

namespace gm {

// The shorter side sets the font size: 480 by 800 gives y 320, height 160 and font 40, and 800 by
// 480 gives font 40 too.
Banners::ButtonLayout Banners::backButton(int w, int h) {
  const bool portrait = h >= w;
  return {0, 2 * h / 5, w, h / 5, (portrait ? w : h) / 12};
}

void Banners::start() {
  AdNetworkScreen* screen = AdNetworkScreen::find(world());
  if (!screen) screen = gameObject().addComponent<AdNetworkScreen>();
  mTopBanner = std::make_unique<StartAppBanner>(screen->simulation());
  mBottomBanner = std::make_unique<StartAppBanner>(screen->simulation());
  mTopBanner->ShowInPosition(StartAppBanner::Position::Top);
  mBottomBanner->ShowInPosition(StartAppBanner::Position::Bottom);
}

void Banners::update() {
  if (advanceBackKey(backKeyState_, world().input())) goBack();
}

void Banners::onGUI() {
  const GuiEvent& e = world().currentGuiEvent();
  if (e.type != GuiEventType::MouseUp) return;
  const Input& in = world().input();
  ButtonLayout b = backButton(in.screenWidth(), in.screenHeight());
  if (e.mousePosition.x >= float(b.x) && e.mousePosition.x < float(b.x + b.width) && e.mousePosition.y >= float(b.y) &&
      e.mousePosition.y < float(b.y + b.height))
    goBack();
}

void Banners::goBack() {
  // Key and button can both fire before the scene is gone; the flag lets one request through.
  if (leaving_) return;
  leaving_ = true;
  if (mTopBanner) mTopBanner->Hide();
  if (mBottomBanner) mBottomBanner->Hide();
  world().loadScene("StartApp");
}

void Banners::onDestroy() {
  mTopBanner.reset();
  mBottomBanner.reset();
}

}  // namespace gm
