/*
 * Steps the ad simulation once a frame and turns its state into quads and text drawn over the
 * game. update() advances it, passes on a tap on the close button, tells the application when a
 * full-screen ad covers or uncovers the game, then calls layOut(). layOut() compares screen
 * version, window size and video progress with those last laid out and returns early when all
 * match. The objects are built once, when there is first something to show; after that they are
 * moved, and whatever isn't showing is parked out of view.
 */
#include "engine/adnet/ad_network_screen.h"

#include <cmath>
#include <string>

#include "engine/content/settings.h"
#include "engine/core/world.h"
#include "engine/shapes/shape_mesh.h"
#include "engine/ui/camera.h"
#include "engine/ui/material.h"
#include "engine/ui/mesh_renderer.h"
#include "engine/ui/text_mesh.h"

namespace gm {

namespace {
// Far from the game's world and its interface (which sits at x = -10000).
constexpr Vec3 kOrigin{-30000.f, 0.f, 0.f};
// Local coordinate for parked objects, far beyond a view that is only as large as the window.
constexpr float kHidden = -100000.f;

// One mesh shared by every quad. Its size of 1 lets place() use a width and height in pixels
// directly as the scale.
MeshPtr unitQuad() {
  static MeshPtr quad = buildShapeMesh(nlohmann::json{{"shape", "quad"}, {"size", 1}}, "ad network screen");
  return quad;
}
}  // namespace

AdNetworkScreen::AdNetworkScreen() = default;
AdNetworkScreen::~AdNetworkScreen() = default;

void AdNetworkScreen::describe(FieldSet<AdNetworkScreen>&) {}

void registerAdNetworkComponents(ComponentRegistry& registry) { registry.add<AdNetworkScreen>(); }

AdNetworkScreen* AdNetworkScreen::find(const World& world) {
  std::vector<AdNetworkScreen*> all;
  world.collect(all);
  return all.empty() ? nullptr : all.front();
}

void AdNetworkScreen::awake() { applySettings(); }

// Each value falls back to the one the simulation already holds, so a missing key changes nothing.
// Latency, spread and video length are shared by all networks and formats; only the fill rate has
// a key per network and format.
void AdNetworkScreen::applySettings() {
  const Settings* s = world().settings();
  if (!s) return;
  simulation_.reseed(uint32_t(s->getInt("adNetworks.seed", 1)));
  // Paired by index with formats below; the loop's bound of 3 must follow if either changes.
  const char* formatKeys[] = {"bannerFill", "interstitialFill", "rewardedFill"};
  const AdFormat formats[] = {AdFormat::Banner, AdFormat::Interstitial, AdFormat::RewardedVideo};
  for (const char* network : kNetworks)
    for (int f = 0; f < 3; ++f) {
      AdFormatBehaviour& b = simulation_.behaviour(network, formats[f]);
      b.latencySeconds = s->getFloat("adNetworks.latency", b.latencySeconds);
      b.latencySpread = s->getFloat("adNetworks.latencySpread", b.latencySpread);
      b.videoSeconds = s->getFloat("adNetworks.videoSeconds", b.videoSeconds);
      // Builds keys such as "adNetworks.AppLovin.rewardedFill". The clamp turns a setting of 1.5
      // into 1.
      b.fillRate = std::clamp(s->getFloat(std::string("adNetworks.") + network + "." + formatKeys[f], b.fillRate), 0.f, 1.f);
    }
}

// A 1280x720 window gives 1280 / 640 = 2, so a 50-point banner is 100 pixels high.
float AdNetworkScreen::pixelsPerPoint() const {
  // Phones report banners in points; 640 points down the long side is a
  // typical phone, so a 50-point banner is a thin strip on any window.
  const Input& in = world().input();
  float longSide = float(std::max(in.screenWidth(), in.screenHeight()));
  // A window without a size yet gets a scale of 1 rather than 0.
  return longSide > 0 ? longSide / 640.f : 1.f;
}

// Top right corner, with a margin of a quarter of the button's size. At 1280x720 the size is
// round(86.4) = 86, so x = 1172.5 and y = 612.5.
AdNetworkScreen::Rect AdNetworkScreen::closeButtonRect() const {
  if (!simulation_.fullScreen()) return {};
  const Input& in = world().input();
  float w = float(in.screenWidth()), h = float(in.screenHeight());
  float size = std::round(std::min(w, h) * 0.12f);
  return {w - size * 1.25f, h - size * 1.25f, size, size};
}

// y is the banner's lower edge. A custom offset counts down from the top: at 1280x720, 50 points
// high and 30 points down gives 720 - 100 - 60 = 560.
AdNetworkScreen::Rect AdNetworkScreen::bannerRect(const AdPresentation& b) const {
  const Input& in = world().input();
  float w = float(in.screenWidth()), h = float(in.screenHeight());
  float ph = std::round(b.heightPoints * pixelsPerPoint());
  float y = b.edge == AdEdge::Bottom ? 0.f : b.edge == AdEdge::Top ? h - ph : h - ph - b.customOffset * pixelsPerPoint();
  return {0, y, w, ph};
}

void AdNetworkScreen::update() {
  const float dt = world().time().unscaledDeltaTime();
  // Steady state with nothing loading or shown: one check, nothing else.
  if (simulation_.idle() && !pausedByAd_ && simulation_.banners().empty() &&
      laidOutVersion_ == simulation_.screenVersion())
    return;

  // Advancing comes before the input check, so an ad that a callback puts up now already takes
  // this frame's touches.
  simulation_.advance(dt);
  Input& in = world().input();
  if (simulation_.fullScreen()) {
    if (in.pointerWentUp()) {
      Vec2 p = in.pointerPosition();
      if (closeButtonRect().contains(p.x, p.y)) simulation_.closeFullScreen();
    }
    // The ad's activity has the touches, the close button's among them: no
    // script of the game (which runs after this screen) sees them.
    in.takeFrameEvents();
  }
  // A full-screen ad is another activity on a phone: the game goes to the
  // background while it is up and comes back when it closes.
  const bool covered = simulation_.fullScreen() != nullptr;
  // Tested once, after both the clock and the tap, and acted on only when it changes: one pause
  // when the game is covered and one resume when it is clear again.
  if (covered != pausedByAd_) {
    pausedByAd_ = covered;
    world().applicationPause(covered);
  }
  layOut();
}

void AdNetworkScreen::onDestroy() {
  // The ads go with the screen that showed them.
  root_ = nullptr;
}

// Needs root_, so buildVisuals() creates that first. The layer is what makes the ad camera draw
// the object.
AdNetworkScreen::Quad AdNetworkScreen::makeQuad(const char* name, Color color) {
  GameObject* o = world().createObject(name, &root_->transform());
  o->setLayer(kLayer);
  auto* r = o->addComponent<MeshRenderer>();
  r->mesh = unitQuad();
  r->castShadows = false;
  // The quad gets its own material before the colour is set, so other renderers keep theirs.
  r->makeMaterialUnique().setColor(color);
  return {o, r};
}

AdNetworkScreen::Label AdNetworkScreen::makeLabel(const char* name, float pixelHeight, Color color) {
  GameObject* o = world().createObject(name, &root_->transform());
  o->setLayer(kLayer);
  auto* t = o->addComponent<TextMesh>();
  t->setCharacterSize(pixelHeight);
  // place() gives a label's centre, so the text has to be anchored there.
  t->setAnchor(TextAnchor::MiddleCenter);
  t->setAlignment(TextAlignment::Center);
  t->setColor(color);
  return {o, t};
}

void AdNetworkScreen::buildVisuals() {
  built_ = true;
  root_ = world().createObject("AdNetworkScreen", &transform());
  root_->transform().setPosition(kOrigin);
  root_->setLayer(kLayer);
  GameObject* cam = world().createObject("AdNetworkCamera", &root_->transform());
  camera_ = cam->addComponent<Camera>();
  camera_->orthographic = true;
  // The depths used in layOut(), 19 to 30, must stay between the two clip planes. A smaller depth
  // is nearer: banners at 20 lie over a full-screen ad's backdrop at 30.
  camera_->nearClip = 0.1f;
  camera_->farClip = 100.f;
  camera_->depth = 1000;  // over the game and its interface
  camera_->cullingMask = 1u << kLayer;
  // Keeps the game's picture but clears its depth, which could otherwise hide the ads.
  camera_->clearFlags = CameraClearFlags::DepthOnly;
  camera_->useFog = false;

  backdrop_ = makeQuad("Backdrop", {0.08f, 0.09f, 0.14f, 1.f});
  panel_ = makeQuad("Creative", {0.95f, 0.62f, 0.16f, 1.f});
  closeButton_ = makeQuad("CloseButton", {0.15f, 0.15f, 0.18f, 1.f});
  progressBack_ = makeQuad("ProgressBack", {0.25f, 0.25f, 0.3f, 1.f});
  progressFill_ = makeQuad("ProgressFill", {0.3f, 0.85f, 0.4f, 1.f});
  networkLabel_ = makeLabel("NetworkName", 40, {1, 1, 1, 1});
  kindLabel_ = makeLabel("AdKind", 26, {0.1f, 0.1f, 0.12f, 1});
  closeLabel_ = makeLabel("CloseLabel", 30, {1, 1, 1, 1});
  closeLabel_.text->setText("X");
  for (int i = 0; i < kBannerSlots; ++i) {
    bannerQuads_[i] = makeQuad("Banner", {0.16f, 0.42f, 0.78f, 1.f});
    bannerLabels_[i] = makeLabel("BannerLabel", 22, {1, 1, 1, 1});
  }
}

// r is in screen pixels from the bottom-left, while the camera looks at the window's centre, hence
// the shift by half the window. A rect of the whole window ends up at (0, 0). An empty rect parks
// the quad.
void AdNetworkScreen::place(Quad& q, Rect r, float depth) {
  if (!q.object) return;
  if (r.width <= 0 || r.height <= 0) {
    q.object->transform().setLocalPosition({kHidden, kHidden, depth});
    return;
  }
  const Input& in = world().input();
  float w = float(in.screenWidth()), h = float(in.screenHeight());
  q.object->transform().setLocalPosition({r.x + r.width / 2 - w / 2, r.y + r.height / 2 - h / 2, depth});
  q.object->transform().setLocalScale({r.width, r.height, 1});
}

// x and y are the label's centre in screen pixels; kHidden for both parks it. The object must
// exist.
void AdNetworkScreen::place(Label& l, float x, float y, float depth) {
  const Input& in = world().input();
  float w = float(in.screenWidth()), h = float(in.screenHeight());
  l.object->transform().setLocalPosition({x - w / 2, y - h / 2, depth});
}

void AdNetworkScreen::layOut() {
  const AdPresentation* full = simulation_.fullScreen();
  const Input& in = world().input();
  const int w = in.screenWidth(), h = in.screenHeight();
  // -1 stands for no ad and can't be mistaken for real progress, which starts at 0. A playing
  // video changes this value, so it is laid out again as it runs.
  const float progress = full ? full->progress() : -1.f;
  if (laidOutVersion_ == simulation_.screenVersion() && w == laidOutWidth_ && h == laidOutHeight_ &&
      progress == laidOutProgress_)
    return;
  // Recorded before the early return below, so a change that leaves nothing to show still lets
  // update() go back to its quick exit.
  laidOutVersion_ = simulation_.screenVersion();
  laidOutWidth_ = w;
  laidOutHeight_ = h;
  laidOutProgress_ = progress;
  if (!built_) {
    if (!full && simulation_.banners().empty()) return;
    buildVisuals();
  }
  // Half the window's height makes one world unit one pixel: 360 for a height of 720.
  camera_->orthographicSize = float(h) / 2;
  const float fw = float(w), fh = float(h);

  if (full) {
    place(backdrop_, {0, 0, fw, fh}, 30);
    place(panel_, {fw * 0.1f, fh * 0.3f, fw * 0.8f, fh * 0.4f}, 29);
    place(closeButton_, closeButtonRect(), 28);
    Rect c = closeButtonRect();
    place(closeLabel_, c.x + c.width / 2, c.y + c.height / 2, 27);
    networkLabel_.text->setText(full->network);
    place(networkLabel_, fw / 2, fh * 0.78f, 27);
    kindLabel_.text->setText(full->video ? (full->completed ? "Video complete" : "Video ad") : "Interstitial ad");
    place(kindLabel_, fw / 2, fh * 0.5f, 27);
    if (full->video) {
      Rect bar{fw * 0.1f, fh * 0.2f, fw * 0.8f, fh * 0.025f};
      place(progressBack_, bar, 28);
      // Only the width shrinks, so the bar fills from the left: 1024 pixels at full length are 256
      // at progress 0.25. At 0 the rect is empty and the fill is parked.
      bar.width *= progress;
      place(progressFill_, bar, 27.5f);
    } else {
      // The bar may still be in view from an earlier video, so it has to be parked here.
      place(progressBack_, {}, 28);
      place(progressFill_, {}, 27.5f);
    }
  } else {
    for (Quad* q : {&backdrop_, &panel_, &closeButton_, &progressBack_, &progressFill_}) place(*q, {}, 30);
    if (networkLabel_.object) {
      for (Label* l : {&networkLabel_, &kindLabel_, &closeLabel_}) place(*l, kHidden, kHidden, 30);
    }
  }
  const auto& banners = simulation_.banners();
  for (int i = 0; i < kBannerSlots; ++i) {
    if (!bannerQuads_[i].object) continue;
    if (i < int(banners.size())) {
      Rect r = bannerRect(banners[size_t(i)]);
      place(bannerQuads_[i], r, 20);
      // Slots follow positions in the list, not banner ids, so the text is set again on each pass.
      bannerLabels_[i].text->setText(banners[size_t(i)].network + " banner");
      place(bannerLabels_[i], r.x + r.width / 2, r.y + r.height / 2, 19);
    } else {
      place(bannerQuads_[i], {}, 20);
      place(bannerLabels_[i], kHidden, kHidden, 19);
    }
  }
}

}  // namespace gm
