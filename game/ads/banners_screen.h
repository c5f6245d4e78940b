// The banner demonstration screen: two StartApp banners, top and bottom, and
// a full-width "Back" button that hides them and loads the scene "StartApp".
#pragma once
#include <memory>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "game/ads/ad_sdks.h"

namespace gm {

class Banners : public Component {
  GM_COMPONENT(Banners)

 public:
  std::unique_ptr<StartAppBanner> mTopBanner, mBottomBanner;

  struct ButtonLayout {
    int x, y, width, height, fontSize;  // GUI space: origin top-left, pixels
  };
  static ButtonLayout backButton(int screenWidth, int screenHeight);

  void start() override;
  void update() override;
  void onGUI() override;
  void onDestroy() override;
  static void describe(FieldSet<Banners>&) {}

 private:
  void goBack();
  int backKeyState_ = 0;
  bool leaving_ = false;
};

}  // namespace gm
