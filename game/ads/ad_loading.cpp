#include "game/ads/ad_loading.h"

#include <cmath>
#include <string>

#include "engine/core/world.h"
#include "engine/device/device_services.h"
#include "engine/ui/text_mesh.h"
#include "game/ads/ad_engine.h"
#include "game/ads/prompt_button.h"

namespace gm {

AdLoading* AdLoading::instance = nullptr;

void AdLoading::describe(FieldSet<AdLoading>& f) {
  f.field("LoadingPrompt", &AdLoading::LoadingPrompt);
  f.field("SorryPrompt", &AdLoading::SorryPrompt);
  f.field("InterLoadingPrompt", &AdLoading::InterLoadingPrompt);
}

void AdLoading::start() {
  gameObject().setSurvivesSceneLoad(true);
  if (!instance) instance = this;
}

void AdLoading::onDestroy() {
  if (instance == this) instance = nullptr;
}

void AdLoading::onEnable() {
  AdEngine::OnLoadingAd.add(AdEvent::bind<&AdLoading::EnableAdPrompt>(this));
  AdEngine::OnAdLoaded.add(AdEvent::bind<&AdLoading::DisableAdPrompt>(this));
  AdEngine::OnSorryPrompt.add(AdEvent::bind<&AdLoading::EnableSorryPrompt>(this));
  AdEngine::OnInterLoadingAd.add(AdEvent::bind<&AdLoading::EnableInterAdPrompt>(this));
  AdEngine::OnInterAdLoaded.add(AdEvent::bind<&AdLoading::DisableInterAdPrompt>(this));
}

void AdLoading::onDisable() {
  AdEngine::OnLoadingAd.remove(AdEvent::bind<&AdLoading::EnableAdPrompt>(this));
  AdEngine::OnAdLoaded.remove(AdEvent::bind<&AdLoading::DisableAdPrompt>(this));
  AdEngine::OnSorryPrompt.remove(AdEvent::bind<&AdLoading::EnableSorryPrompt>(this));
  AdEngine::OnInterLoadingAd.remove(AdEvent::bind<&AdLoading::EnableInterAdPrompt>(this));
  AdEngine::OnInterAdLoaded.remove(AdEvent::bind<&AdLoading::DisableInterAdPrompt>(this));
}

void AdLoading::update() {
  // The sorry prompt's OK button.
  if (SorryPrompt && SorryPrompt->activeInHierarchy()) {
    std::vector<PromptButton*> buttons;
    SorryPrompt->getComponentsInChildren(buttons);
    for (PromptButton* b : buttons)
      if (b->pressed()) {
        SorryOk();
        break;
      }
  }
}

void AdLoading::EnableAdPrompt() {
  loadingpromtenable = true;
  if (LoadingPrompt) LoadingPrompt->setActive(true);
}

void AdLoading::DisableAdPrompt() {
  loadingpromtenable = false;
  if (LoadingPrompt) LoadingPrompt->setActive(false);
}

void AdLoading::EnableSorryPrompt() {
  if (SorryPrompt) SorryPrompt->setActive(true);
}

void AdLoading::EnableInterAdPrompt() {
  DeviceServices* d = world().device();
  if (d && d->networkReachable() && InterLoadingPrompt) InterLoadingPrompt->setActive(true);
}

void AdLoading::DisableInterAdPrompt() {
  if (InterLoadingPrompt) InterLoadingPrompt->setActive(false);
}

void AdLoading::SorryOk() {
  if (SorryPrompt) SorryPrompt->setActive(false);
}

// --- LoadingAd ---

void LoadingAd::describe(FieldSet<LoadingAd>& f) {
  f.field("loading", &LoadingAd::loading);
  f.field("PERCENTAGE", &LoadingAd::PERCENTAGE);
  f.field("startTime", &LoadingAd::startTime);
}

float LoadingAd::fillAmount() const { return loading ? loading->transform().localScale().x : 0.f; }

void LoadingAd::setFill(float amount) {
  if (!loading) return;
  Vec3 s = loading->transform().localScale();
  loading->transform().setLocalScale({amount, s.y, s.z});
}

TextMesh* LoadingAd::percentageLabel() const { return PERCENTAGE ? PERCENTAGE->getComponent<TextMesh>() : nullptr; }

void LoadingAd::onEnable() {
  startTime = 15;
  COROUTINE = true;
  startTask(countdown());
}

void LoadingAd::onDisable() {
  // Hiding the object ends its tasks; the next showing starts over.
  COROUTINE = false;
  stopAllTasks();
}

Task LoadingAd::countdown() {
  float elapsed = 0;
  fillamount = 0;
  while (true) {
    if (elapsed >= startTime) {
      COROUTINE = false;
      gameObject().setActive(false);
      co_return;
    }
    elapsed += world().time().deltaTime();
    const float percentage = elapsed * 100.f / startTime;
    fillamount = percentage / 100.f;
    setFill(fillamount);
    if (TextMesh* t = percentageLabel()) t->setText(std::to_string(int(std::trunc(percentage))) + "%");
    co_await nextFrame();
  }
}

}  // namespace gm
