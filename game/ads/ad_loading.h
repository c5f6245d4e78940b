// The prompts around ads: AdLoading turns the ad manager's five events into
// showing and hiding the loading, sorry and interstitial-loading prompts;
// LoadingAd is a self-closing loading panel that fills a bar over 15 s.
#pragma once
#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace gm {

class UILabel;
class UISprite;

class AdLoading : public Component {
  GM_COMPONENT(AdLoading)

 public:
  static AdLoading* instance;
  GameObject* LoadingPrompt = nullptr;
  GameObject* SorryPrompt = nullptr;
  GameObject* InterLoadingPrompt = nullptr;
  bool loadingpromtenable = false;

  void EnableAdPrompt();
  void DisableAdPrompt();
  void EnableSorryPrompt();
  void EnableInterAdPrompt();
  void DisableInterAdPrompt();
  void SorryOk();

  void start() override;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  static void describe(FieldSet<AdLoading>& f);
};

// The progress bar is a filled sprite of the widget toolkit, the percentage
// a label; the scene names their objects.
class LoadingAd : public Component {
  GM_COMPONENT(LoadingAd)

 public:
  UISprite* loading = nullptr;
  UILabel* PERCENTAGE = nullptr;
  float fillamount = 0;
  float startTime = 15;
  int count = 0;
  bool COROUTINE = false;  // the countdown is running

  float fillAmount() const;
  void awake() override;
  void onEnable() override;
  void onDisable() override;
  static void describe(FieldSet<LoadingAd>& f);

 private:
  Task countdown();
  GameObject* loadingObject_ = nullptr;
  GameObject* percentageObject_ = nullptr;
};

}  // namespace gm
