// The endless track: three live patches (previous, current, next). A new
// next patch from a randomly chosen template is created each time the
// player finishes a patch; the previous one is removed once the player is
// 100 units past its end. Also adds up the length of completed patches.
#pragma once
#include <unordered_map>
#include <vector>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"

namespace gm {

class InGameScriptCS;
class ElementsGeneratorCS;
class CheckPointsMainCS;

class PatchesRandomizerCS : public Component {
  GM_COMPONENT(PatchesRandomizerCS)
 public:
  std::vector<const ObjectTemplate*> patchesPrefabs;
  GameObject* goPreviousPatch = nullptr;
  GameObject* goCurrentPatch = nullptr;
  GameObject* goNextPatch = nullptr;
  float fPatchDistance = 3000;
  Transform* tPlayer = nullptr;
  float fPreviousTotalDistance = 0;
  int iCurrentPNum = 1;
  InGameScriptCS* hInGameScriptCS = nullptr;
  ElementsGeneratorCS* hElementsGeneratorCS = nullptr;
  CheckPointsMainCS* hCheckPointsMainCS = nullptr;

  static void describe(FieldSet<PatchesRandomizerCS>& f) {
    f.field("patchesPrefabs", &PatchesRandomizerCS::patchesPrefabs);
  }

  void start() override;
  void update() override;

  void instantiateStartPatch();
  void instantiateNextPatch();
  void createNewPatch();
  float getCoveredDistance() const { return fPreviousTotalDistance; }
  GameObject* getCurrentPatch() const { return goCurrentPatch; }
  GameObject* getNextPatch() const { return goNextPatch; }

 private:
  // A new patch from a uniformly drawn template, or null (logged) when the
  // list is empty.
  GameObject* newRandomPatch(Vec3 position);

  bool loggedNoTemplates_ = false;
  // Patches left behind wait here, switched off, for their template to be
  // drawn again: a run then creates no objects once every template has been
  // seen, and a step never allocates for the track.
  std::unordered_map<const ObjectTemplate*, std::vector<GameObject*>> sparePatches_;
  GameObject* placePatch(const ObjectTemplate& t, Vec3 position);
  void retirePatch(GameObject* patch);
  // Patches are made ahead, one a frame from the first frame on, until each
  // template has as many as can be in use at once (the one left behind, the
  // current and the next), so that a patch change never has to build a
  // patch from its description: one of each first, then the rest.
  static constexpr Vec3 kOutOfSight{0, -100000, 0};
  static constexpr int kMostInUseAtOnce = 3;
  void warmOneSpare();
  std::unordered_map<const ObjectTemplate*, int> built_;  // instances made of each template
  size_t nextWarmTemplate_ = 0;
  int warmRound_ = 1;
};

}  // namespace gm
