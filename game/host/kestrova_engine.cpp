/*
 * Runs the one-per-launch services object from consent to the exit prompt. The first instance to
 * wake claims instance_, resets the static state and registers with the host activity; its start
 * then loads the skin and either enters the game scene or shows the consent prompt. While
 * is_show_prompt is set, update swaps the advertised picture and onGUI draws the prompt and
 * handles its buttons. The static flags are the link to `main`, which raises is_show_prompt on the
 * back key and restores its menu when is_active_menu comes back.
 */
#include "game/host/kestrova_engine.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/content/settings.h"
#include "engine/core/log.h"
#include "engine/device/device_services.h"
#include "engine/store/key_value_store.h"
#include "game/ads/ad_engine.h"
#include "game/host/host_activity.h"

namespace gm {

namespace ha = host_activity;

const GuiSkin* kestrova_engine::ads_skin = nullptr;
std::string kestrova_engine::AppID;
bool kestrova_engine::isShare = false;
bool kestrova_engine::is_menu = false;
bool kestrova_engine::is_menu_close = false;
bool kestrova_engine::is_active_menu = false;
bool kestrova_engine::is_show_prompt = false;
kestrova_engine* kestrova_engine::instance_ = nullptr;
// Owns the skin that ads_skin points into, so the two have to be cleared together; resetting this
// one alone would leave ads_skin dangling.
std::optional<GuiSkin> kestrova_engine::loadedSkin_;
bool kestrova_engine::adEngineMissingLogged_ = false;

namespace {

// Gives an empty string when the world has no settings, so callers need no null check; openAddress
// treats empty as nothing to open.
std::string setting(World& world, const char* key) {
  const Settings* s = world.settings();
  return s ? s->getString(key) : std::string();
}

// Throws instead of returning null, because the consent answer cannot be read or kept without a
// store.
KeyValueStore& storeOf(World& world) {
  if (!world.store()) throw std::runtime_error("no key-value store");
  return *world.store();
}

void openAddress(World& world, const char* settingKey) {
  std::string url = setting(world, settingKey);
  if (url.empty()) {
    Log::warning(std::string("exit prompt: the setting ") + settingKey + " holds no address");
    return;
  }
  if (DeviceServices* d = world.device()) d->openUrl(url);
}

}  // namespace

void kestrova_engine::describe(FieldSet<kestrova_engine>& f) {
  f.field("PrivacyPolicy_Prompt", &kestrova_engine::PrivacyPolicy_Prompt);
  // Binds one reader to a pointer to member, so the eight pictures share the same parsing. The
  // texture `games` is not among them: start and update fill it from the two advertised pictures.
  auto picture = [&](const char* name, GuiTexture kestrova_engine::*member) {
    f.custom(name, [member](kestrova_engine& k, const nlohmann::json& v, FieldContext& ctx) {
      readGuiTexture(v, k.*member, ctx);
    });
  };
  picture("txt_bg", &kestrova_engine::txt_bg);
  picture("txt_back", &kestrova_engine::txt_back);
  picture("txt_exit", &kestrova_engine::txt_exit);
  picture("_txt_rateus", &kestrova_engine::_txt_rateus);
  picture("txt_exit_text", &kestrova_engine::txt_exit_text);
  picture("more_games", &kestrova_engine::more_games);
  picture("download_games", &kestrova_engine::download_games);
  picture("game_bg", &kestrova_engine::game_bg);
  f.field("_size", &kestrova_engine::_size);
}

void kestrova_engine::awake() {
  if (instance_ && instance_ != this) {
    // The start scene again: this copy goes before it does anything.
    world().destroy(&gameObject());
    // Called on the survivor. instance_ is left as it was, so live() is false for this copy and
    // its start, update and onGUI return at once if they still run.
    instance_->startSceneEntered();
    return;
  }
  instance_ = this;
  // Class-level state starts over with the launch's one instance.
  ads_skin = nullptr;
  loadedSkin_.reset();
  AppID.clear();
  isShare = is_menu = is_menu_close = is_active_menu = is_show_prompt = false;
  adEngineMissingLogged_ = false;

  gameObject().setSurvivesSceneLoad(true);
  if (PrivacyPolicy_Prompt) PrivacyPolicy_Prompt->setActive(false);
  KeyValueStore& store = storeOf(world());
  // Written only when missing, so an acceptance from an earlier launch survives.
  if (!store.hasKey(kPolicyAcceptedKey)) store.setInt(kPolicyAcceptedKey, 0);
  ha::call(world(), ha::kSetBuildForGplay, "1");
  is_login = ha::call<bool>(world(), ha::kIsLogin);
  if (!is_login) ha::call(world(), ha::kOnSignInButtonClicked);
}

void kestrova_engine::onDestroy() {
  // A duplicate being destroyed must not clear the state that the surviving instance is using.
  if (instance_ != this) return;
  instance_ = nullptr;
  ads_skin = nullptr;
  loadedSkin_.reset();
}

void kestrova_engine::start() {
  if (!live()) return;
  invoke([this] { ha::call(world(), ha::kHideSplashView); }, 1.f);

  if (const std::string* text = world().content() ? world().content()->textAsset(kSkinResource) : nullptr) {
    try {
      // ads_skin is set only after parsing has succeeded. An invalid skin leaves it null, and the
      // start sequence carries on.
      loadedSkin_ = GuiSkin::parse(*text, std::string("text/") + kSkinResource);
      ads_skin = &*loadedSkin_;
    } catch (const std::invalid_argument& e) {
      Log::warning(std::string("the resource \"") + kSkinResource + "\" is not a GUI skin (" + e.what() +
                   "); the exit prompt uses the default look");
    }
  }
  games = download_games;  // what the swap shows first
  AppID = setting(world(), "ads.appId");
  HideAds();
  ha::call(world(), ha::kSetAppId, AppID);
  if (storeOf(world()).getInt(kPolicyAcceptedKey) == 1) world().loadScene(kGameScene);
  else if (PrivacyPolicy_Prompt) PrivacyPolicy_Prompt->setActive(true);
}

void kestrova_engine::startSceneEntered() {
  if (storeOf(world()).getInt(kPolicyAcceptedKey) == 1) world().loadScene(kGameScene);
  // Not yet accepted: the new start scene's prompt asks, as on the first start.
  else if (GameObject* prompt = world().find("PrivacyPolicy_Prompt")) {
    // Privacy_Accept_Btn hides the prompt through this field, so it has to refer to the object of
    // the newly entered scene.
    PrivacyPolicy_Prompt = prompt;
    prompt->setActive(true);
  }
}

void kestrova_engine::Privacy_Accept_Btn() {
  KeyValueStore& store = storeOf(world());
  store.setInt(kPolicyAcceptedKey, 1);
  // Consent is asked once: keep the answer even if the game never quits cleanly.
  store.save();
  if (PrivacyPolicy_Prompt) PrivacyPolicy_Prompt->setActive(false);
  world().loadScene(kGameScene);
}

void kestrova_engine::update() {
  if (!live()) return;
  if (is_show_prompt) {
    // temp counts updates while the prompt is open. Values 0 to 29 show download_games and 30 to
    // 51 show more_games; at 51 the counter drops to 0 and is raised to 1 at once, so later rounds
    // run from 1 to 51.
    games = temp > 29 ? more_games : download_games;
    if (temp > 50) temp = 0;
    ++temp;
  }
  if (isShare) {
    // Cleared before the call, so one request shares once and not again on the next update.
    isShare = false;
    ha::call<std::string>(world(), ha::kShareOption, shareText());
  }
}

std::string kestrova_engine::shareText() const { return kShareTextPrefix + setting(world(), "store.gamePage"); }

void kestrova_engine::Leaderboard(int score) {
  if (!instance_) return;
  World& w = instance_->world();
  // A score is submitted only when signed in. Unlike openLeaderboardOrSignIn, this does not start
  // a sign-in, so a finished run is not interrupted by one.
  if (ha::call<bool>(w, ha::kIsLogin)) ha::call(w, ha::kSubmitScoreOnGBoard, score, kLeaderboardName);
}

void kestrova_engine::Open_Leaderboard() {
  if (instance_) openLeaderboardOrSignIn(instance_->world());
}

// Stores the answer from before the press: is_login stays false when this press has just started
// the sign-in.
void kestrova_engine::ShowGoogleLeaderboard() { is_login = openLeaderboardOrSignIn(world()); }

// The press that starts the sign-in does not open the boards; a later one does.
bool kestrova_engine::openLeaderboardOrSignIn(World& w) {
  if (!ha::call<bool>(w, ha::kIsLogin)) {
    ha::call(w, ha::kOnSignInButtonClicked);
    return false;
  }
  ha::call(w, ha::kOnShowLeaderboardsRequested);
  return true;
}

// Scenes without the ad manager (tests, tools) log its absence once.
void kestrova_engine::HideAds() {
  if (AdEngine::_instance) AdEngine::_instance->HideAds();
  else logMissingAdEngineOnce();
}
void kestrova_engine::UnHideAds() {
  if (AdEngine::_instance) AdEngine::_instance->UnHideAds();
  else logMissingAdEngineOnce();
}

void kestrova_engine::logMissingAdEngineOnce() {
  if (adEngineMissingLogged_) return;
  adEngineMissingLogged_ = true;
  Log::info("services: no AdEngine._instance; the banner calls are skipped");
}

void kestrova_engine::onGUI() {
  if (!live() || !is_show_prompt) return;
  drawExitPrompt();
}

void kestrova_engine::drawExitPrompt() {
  Gui& gui = world().gui();
  const float W = float(world().input().screenWidth()), H = float(world().input().screenHeight());
  // Maps reference coordinates to the screen, with x and y scaled separately. On a 960 x 1600
  // screen, (70, 110) becomes (140, 220).
  auto at = [&](float x, float y) { return Vec2{W * x / kReferenceWidth, H * y / kReferenceHeight}; };
  gui.skin = ads_skin;
  gui.drawTexture({0, 0, W, H}, game_bg);
  // The text sets 50 and then 255: both above the colour range, so both draw opaque.
  gui.color.a = 50;
  gui.drawTexture({0, 0, W, H}, txt_bg);
  gui.color.a = 255;
  Vec2 q = at(70, 110);
  gui.drawTexture({q.x, q.y, W * float(txt_exit_text.width) / kReferenceWidth,
                   H * float(txt_exit_text.height) / kReferenceHeight},
                  txt_exit_text);

  // Buttons are drawn _size percent larger than their textures, both sides
  // scaled by the screen width.
  auto button = [&](const GuiTexture& t, float x, float y) {
    Vec2 p = at(x, y);
    // With _size at 15 the factor is 1.15, so a texture 100 wide is drawn 230 wide on a 960 wide
    // screen.
    const float grow = 1 + _size / 100;
    GuiRect r{p.x, p.y, W * float(t.width) * grow / kReferenceWidth, W * float(t.height) * grow / kReferenceWidth};
    gui.drawTexture(r, t);
    // The picture is drawn first and an unlabelled button is laid over the same rectangle, so the
    // touch area matches what is seen.
    return gui.button(r, "");
  };
  if (button(txt_exit, 10, 500)) {
    // Exit and back both close the prompt and raise is_active_menu, which main::update takes as
    // the signal to show its menu again. The other two buttons leave the prompt open.
    is_show_prompt = false;
    is_active_menu = true;
    ha::call(world(), ha::kExitActivity);
  }
  if (button(_txt_rateus, 140, 600)) openAddress(world(), "store.gamePage");
  if (button(txt_back, 320, 500)) {
    is_show_prompt = false;
    is_active_menu = true;
  }
  if (button(games, 130, 680)) openAddress(world(), "store.developerPage");
  // The Gui is shared, so the skin is put back for whatever draws next.
  gui.skin = nullptr;
}

}  // namespace gm
