// The services script of the start scene, on "Engine", surviving scene
// loads: consent to the privacy policy on first start, then the game scene;
// sign-in, leaderboards, sharing and the splash view through the host
// activity; and the exit prompt, drawn in the GUI passes in a 480 x 800
// reference frame scaled to the screen.
//
// One per launch: the start scene is entered again after every run, and the
// "Engine" it brings along is a duplicate that removes itself before doing
// anything and tells the surviving one, which then passes on to "Scene_1".
#pragma once
#include <optional>
#include <string>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "engine/ui/immediate_gui.h"

namespace gm {

class kestrova_engine : public Component {
  GM_COMPONENT(kestrova_engine)
 public:
  static constexpr const char* kPolicyAcceptedKey = "PolicyAccepted";
  static constexpr const char* kGameScene = "Scene_1";
  static constexpr const char* kSkinResource = "New GUISkin";
  static constexpr const char* kShareTextPrefix = " check it out 'Glenmarrow Dash' -";
  static constexpr const char* kLeaderboardName = "Best Score";
  static constexpr float kReferenceWidth = 480, kReferenceHeight = 800;

  // --- class-level ----------------------------------------------------------
  static const GuiSkin* ads_skin;
  static std::string AppID;
  static bool isShare;
  static bool is_menu;
  static bool is_menu_close;
  static bool is_active_menu;
  static bool is_show_prompt;

  // --- instance -------------------------------------------------------------
  bool is_login = false;
  GameObject* PrivacyPolicy_Prompt = nullptr;
  int temp = 0;
  GuiTexture txt_bg, txt_back, txt_exit, _txt_rateus, txt_exit_text, more_games, download_games, games, game_bg;
  float _size = 15;

  static void Leaderboard(int score);
  static void Open_Leaderboard();
  void ShowGoogleLeaderboard();
  void Privacy_Accept_Btn();
  void HideAds();
  void UnHideAds();
  void GPluse_True() {}
  void GPluse_False() {}

  // The services script of this launch, or null (a scene started without "Engine").
  static kestrova_engine* instance() { return instance_; }
  // The share text: the fixed words followed by the game's store page.
  std::string shareText() const;

  void awake() override;
  void start() override;
  void update() override;
  void onGUI() override;
  void onDestroy() override;

  static void describe(FieldSet<kestrova_engine>& f);

 private:
  // The start scene was entered again: on to the game, consent permitting.
  void startSceneEntered();
  void drawExitPrompt();
  // False for the duplicate "Engine" of a later visit to the start scene.
  bool live() const { return instance_ == this; }
  static void logMissingAdEngineOnce();
  // Shows the leaderboards when signed in, else starts the sign-in; the sign-in answer.
  static bool openLeaderboardOrSignIn(World& world);

  static kestrova_engine* instance_;
  static std::optional<GuiSkin> loadedSkin_;
  static bool adEngineMissingLogged_;
};

}  // namespace gm
