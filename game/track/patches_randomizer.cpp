/*
 * Keeps track patches in a row along x, drawing each from the template list and reusing retired
 * ones before building more. start() lays two patches and then lets the checkpoint component read
 * them. After that two separate triggers drive a patch change: createNewPatch() shifts the next
 * patch to current and adds another ahead, and update() later retires the one left behind and
 * advances iCurrentPNum. The shift has to come first, because the new patch's position is worked
 * out from the number before it advances.
 */
#include "game/track/patches_randomizer.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/track/check_points_main.h"
#include "game/track/elements_generator.h"
#include "game/track/track_partners.h"

namespace gm {

// The path length must be known before the start patches are laid, since the second one stands at
// x = fPatchDistance. Without a checkpoint component the distance keeps its default.
void PatchesRandomizerCS::start() {
  GameObject& self = gameObject();
  hInGameScriptCS = self.getComponent<InGameScriptCS>();
  hElementsGeneratorCS = self.getComponent<ElementsGeneratorCS>();
  hCheckPointsMainCS = self.getComponent<CheckPointsMainCS>();
  fPreviousTotalDistance = 0;
  iCurrentPNum = 1;
  if (hCheckPointsMainCS) fPatchDistance = hCheckPointsMainCS->getDefaultPathLength();

  // Seeded here as well as by the elements generator, so that the first two
  // patches of every run follow the seed too and a seed replays a whole run.
  world().random().seedFromTimeOfDay();
  instantiateStartPatch();
  goPreviousPatch = goCurrentPatch;
  if (GameObject* player = world().find("Player")) tPlayer = &player->transform();

  if (hCheckPointsMainCS) {
    hCheckPointsMainCS->setChildGroups();
    hCheckPointsMainCS->SetCurrentPatchCPs();
    hCheckPointsMainCS->SetNextPatchCPs();
  }
}

GameObject* PatchesRandomizerCS::newRandomPatch(Vec3 position) {
  if (patchesPrefabs.empty()) {
    if (!loggedNoTemplates_) {
      Log::error("PatchesRandomizerCS on \"" + gameObject().path() +
                 "\": patchesPrefabs is empty, so no track patch can be made; set at least one patch template");
      loggedNoTemplates_ = true;
    }
    return nullptr;
  }
  // A template listed twice is drawn twice as often, but both entries share one pool of spares,
  // which is keyed by the template's address.
  const int index = world().random().range(0, int(patchesPrefabs.size()));
  const ObjectTemplate* t = patchesPrefabs[size_t(index)];
  if (!t) {
    Log::error("PatchesRandomizerCS on \"" + gameObject().path() + "\": patchesPrefabs entry " + std::to_string(index) +
               " is empty; no patch is made there");
    return nullptr;
  }
  return placePatch(*t, position);
}

GameObject* PatchesRandomizerCS::placePatch(const ObjectTemplate& t, Vec3 position) {
  // Only a newly built patch raises built_; a reused one was counted when it was made. A spare is
  // moved before it is switched on, so it never becomes active at its old place.
  auto& spares = sparePatches_[&t];
  if (spares.empty()) {
    GameObject* patch = world().instantiate(t, position, Quat{});
    if (patch) ++built_[&t];
    return patch;
  }
  GameObject* patch = spares.back();
  spares.pop_back();
  patch->transform().setPosition(position);
  patch->transform().setRotation(Quat{});
  patch->setActive(true);
  return patch;
}

void PatchesRandomizerCS::retirePatch(GameObject* patch) {
  // The source template is the key to the spare pool, so a patch without one cannot be kept for
  // reuse.
  const ObjectTemplate* t = patch->sourceTemplate();
  if (!t) {
    world().destroy(patch);
    return;
  }
  patch->setActive(false);
  sparePatches_[t].push_back(patch);
}

void PatchesRandomizerCS::instantiateStartPatch() {
  goCurrentPatch = newRandomPatch({0, 0, 0});
  goNextPatch = newRandomPatch({fPatchDistance, 0, 0});
}

void PatchesRandomizerCS::instantiateNextPatch() {
  // With a distance of 3000 and iCurrentPNum still 1, the third patch goes to x = 6000, right
  // after those at 0 and 3000.
  goNextPatch = newRandomPatch({fPatchDistance * float(iCurrentPNum + 1), 0, 0});
}

void PatchesRandomizerCS::warmOneSpare() {
  // Position in the two loops is kept in members, so each call resumes where the last one stopped.
  // If start() drew A twice from the list A, B, then round 1 builds a B, round 2 another B, and
  // round 3 one of each.
  for (; warmRound_ <= kMostInUseAtOnce; ++warmRound_, nextWarmTemplate_ = 0) {
    for (; nextWarmTemplate_ < patchesPrefabs.size(); ++nextWarmTemplate_) {
      const ObjectTemplate* t = patchesPrefabs[nextWarmTemplate_];
      if (!t || built_[t] >= warmRound_) continue;  // listed twice, or already made
      // Built out of sight and switched off before anything draws or steps.
      GameObject* patch = world().instantiate(*t, kOutOfSight, Quat{});
      if (!patch) continue;
      ++built_[t];
      patch->setActive(false);
      sparePatches_[t].push_back(patch);
      ++nextWarmTemplate_;
      return;
    }
  }
}

void PatchesRandomizerCS::update() {
  // Also while the menu is up: that is when a frame has time to spare.
  warmOneSpare();
  if (hInGameScriptCS && hInGameScriptCS->isGamePaused()) return;
  if (!tPlayer) return;
  // For patch 1 of length 3000 this holds once x passes 3100.
  if (tPlayer->position().x > fPatchDistance * float(iCurrentPNum) + 100) {
    // The start patch is both previous and current until the first change.
    if (goPreviousPatch && goPreviousPatch != goCurrentPatch) retirePatch(goPreviousPatch);
    goPreviousPatch = nullptr;
    iCurrentPNum += 1;
  }
}

void PatchesRandomizerCS::createNewPatch() {
  goPreviousPatch = goCurrentPatch;
  goCurrentPatch = goNextPatch;
  instantiateNextPatch();
  if (hCheckPointsMainCS) hCheckPointsMainCS->setChildGroups();
  fPreviousTotalDistance += CheckPointsMainCS::fPathLength;
  if (hElementsGeneratorCS) hElementsGeneratorCS->generateElements();
}

}  // namespace gm
