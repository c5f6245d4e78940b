/*
 * Connects the ad manager's events to the prompt objects named in the scene, and runs the timed
 * loading panel. AdLoading subscribes while enabled, so a raise from AdEngine directly switches a
 * prompt object on or off; the player closes the sorry prompt through SorryOk. LoadingAd works
 * without those events: enabling its object starts a countdown that redraws the bar and label each
 * frame and finally hides the object. awake has to find the sprite and label before the countdown
 * can draw to them.
 */
#include "game/ads/ad_loading.h"

#include <cmath>
#include <string>

#include "engine/core/world.h"
#include "engine/device/device_services.h"
#include "engine/core/log.h"
#include "engine/ui/widget.h"
#include "game/ads/ad_engine.h"

namespace gm {

AdLoading* AdLoading::instance = nullptr;

void AdLoading::describe(FieldSet<AdLoading>& f) {
  f.field("LoadingPrompt", &AdLoading::LoadingPrompt);
  f.field("SorryPrompt", &AdLoading::SorryPrompt);
  f.field("InterLoadingPrompt", &AdLoading::InterLoadingPrompt);
}

void AdLoading::start() {
  gameObject().setSurvivesSceneLoad(true);
  // The first one started keeps the slot, and a later one leaves it alone; onDestroy clears it
  // only for the holder, so destroying a duplicate does not lose the real instance.
  if (!instance) instance = this;
}

void AdLoading::onDestroy() {
  if (instance == this) instance = nullptr;
}

// Each handler holds a bare pointer to this component, so every add here needs its matching remove
// in onDisable; one left behind would be called on a destroyed object. Binding the same method and
// object again gives an equal handler, which is how remove finds it.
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

void AdLoading::EnableAdPrompt() {
  // The flag follows the event even when the scene names no prompt object.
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
  // Offline, no interstitial can arrive to take the prompt down again, so it is not shown. A
  // missing device service counts as offline.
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
  // The scene names objects, which are stored in the private fields; awake fills the public
  // loading and PERCENTAGE pointers from them.
  f.field("loading", &LoadingAd::loadingObject_);
  f.field("PERCENTAGE", &LoadingAd::percentageObject_);
  f.field("startTime", &LoadingAd::startTime);
}

float LoadingAd::fillAmount() const { return loading ? loading->fillAmount() : 0.f; }

void LoadingAd::awake() {
  loading = loadingObject_ ? loadingObject_->getComponent<UISprite>() : nullptr;
  PERCENTAGE = percentageObject_ ? percentageObject_->getComponent<UILabel>() : nullptr;
  // An object that was never named is accepted silently, and the countdown skips that part. One
  // that is named but lacks the widget is a scene mistake, so it is logged.
  if (loadingObject_ && !loading)
    Log::error("LoadingAd on \"" + gameObject().name() + "\": \"loading\" names \"" + loadingObject_->name() +
               "\", which has no UISprite; the prompt shows no progress bar");
  if (percentageObject_ && !PERCENTAGE)
    Log::error("LoadingAd on \"" + gameObject().name() + "\": \"PERCENTAGE\" names \"" + percentageObject_->name() +
               "\", which has no UILabel; the prompt shows no percentage");
}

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

// Advances by frame time and yields once a frame. With startTime 15, an elapsed time of 3 s gives
// 20 percent, a fill of 0.2 and the text "20%".
Task LoadingAd::countdown() {
  float elapsed = 0;
  fillamount = 0;
  while (true) {
    // Checked before the time is advanced, so the last drawn value stays on screen for a frame
    // before the object is hidden.
    if (elapsed >= startTime) {
      COROUTINE = false;
      gameObject().setActive(false);
      co_return;
    }
    elapsed += world().time().deltaTime();
    const float percentage = elapsed * 100.f / startTime;
    fillamount = percentage / 100.f;
    if (loading) loading->setFillAmount(fillamount);
    if (PERCENTAGE) PERCENTAGE->setText(std::to_string(int(std::trunc(percentage))) + "%");
    co_await nextFrame();
  }
}

}  // namespace gm
