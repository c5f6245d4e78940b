// The simulated networks' presence in a running game: owns the simulation,
// advances it every frame on real time, and draws what it shows the way an
// SDK would draw over the game: a full-screen ad with the network's name, a
// close button and, for videos, a progress bar; banners as strips at the top
// or bottom edge. It draws with its own orthographic camera on a layer no
// other camera looks at, far from the game's world, one world unit a pixel.
//
// Settings read on Awake ("adNetworks." keys, all optional):
//   seed, latency, latencySpread, videoSeconds, and per network
//   "<Network>.bannerFill", ".interstitialFill", ".rewardedFill" (0..1).
#pragma once
#include <array>
#include <string_view>

#include "engine/adnet/ad_network.h"
#include "engine/content/component_registry.h"
#include "engine/core/object.h"

namespace gm {

class Camera;
class TextMesh;
class MeshRenderer;

class AdNetworkScreen : public Component {
  GM_COMPONENT(AdNetworkScreen)

 public:
  static constexpr int kLayer = 30;
  static constexpr const char* kNetworks[] = {"StartApp", "AdColony", "Facebook Audience Network", "AppLovin"};

  AdNetworkScreen();
  ~AdNetworkScreen() override;

  AdNetworkSimulation& simulation() { return simulation_; }
  const AdNetworkSimulation& simulation() const { return simulation_; }
  // The one on this world (the first found), or null.
  static AdNetworkScreen* find(const World& world);

  // Screen pixels (origin bottom-left) of the close button of the full-screen
  // ad, and of a banner; empty rects when not showing.
  struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(float px, float py) const { return px >= x && px <= x + width && py >= y && py <= y + height; }
  };
  Rect closeButtonRect() const;
  Rect bannerRect(const AdPresentation& banner) const;
  float pixelsPerPoint() const;

  void awake() override;
  void update() override;
  void onDestroy() override;

  static void describe(FieldSet<AdNetworkScreen>& f);

 private:
  struct Quad {
    GameObject* object = nullptr;
    MeshRenderer* renderer = nullptr;
  };
  struct Label {
    GameObject* object = nullptr;
    TextMesh* text = nullptr;
  };
  void applySettings();
  void buildVisuals();
  void layOut();
  Quad makeQuad(const char* name, Color color);
  Label makeLabel(const char* name, float pixelHeight, Color color);
  void place(Quad& q, Rect r, float depth);
  void place(Label& l, float x, float y, float depth);

  AdNetworkSimulation simulation_;
  bool built_ = false;
  bool pausedByAd_ = false;
  uint64_t laidOutVersion_ = 0;
  int laidOutWidth_ = 0, laidOutHeight_ = 0;
  float laidOutProgress_ = -1;

  GameObject* root_ = nullptr;
  Camera* camera_ = nullptr;
  Quad backdrop_, panel_, closeButton_, progressBack_, progressFill_;
  Label networkLabel_, kindLabel_, closeLabel_;
  static constexpr int kBannerSlots = 4;
  std::array<Quad, kBannerSlots> bannerQuads_{};
  std::array<Label, kBannerSlots> bannerLabels_{};
};

void registerAdNetworkComponents(ComponentRegistry& registry);

}  // namespace gm
