// The prompts around ads: AdLoading turns the ad manager's five events into
// showing and hiding the loading, sorry and interstitial-loading prompts;
// LoadingAd is a self-closing loading panel that fills a bar over 15 s.
#pragma once
#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace gm {

class TextMesh;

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
  void update() override;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  static void describe(FieldSet<AdLoading>& f);
};

// The progress bar is a filled sprite: an object whose x scale is the fill
// (0..1), anchored at its left edge by its parent.
class LoadingAd : public Component {
  GM_COMPONENT(LoadingAd)

 public:
  GameObject* loading = nullptr;
  GameObject* PERCENTAGE = nullptr;
  float fillamount = 0;
  float startTime = 15;
  int count = 0;
  bool COROUTINE = false;  // the countdown is running

  float fillAmount() const;
  void onEnable() override;
  void onDisable() override;
  static void describe(FieldSet<LoadingAd>& f);

 private:
  Task countdown();
  void setFill(float amount);
  TextMesh* percentageLabel() const;
};

}  // namespace gm
