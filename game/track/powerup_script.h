// A currency or powerup item on the track (a pool instance of the elements
// generator). Every physics step it checks the distance to the player: near
// enough, it is collected, flies to the player and shrinks, then hides; left
// more than 300 units behind, it hides too. A collected item that shows
// nothing any more sleeps until it is set up again; a currency item with
// the player out of every reach dozes (see pickup_doze_list.h), and so does
// a spinning item still waiting in its pool: its turn shows nowhere, since
// the pool lies behind the start of the track and each placement sets the
// item's rotation anew.
#pragma once
#include <vector>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "game/track/pickup_doze_list.h"
#include "game/track/powerups_main_controller.h"

namespace gm {

class InGameScriptCS;
class MeshRenderer;

class PickupDozeList;

class PowerupScriptCS : public Component, private TransformWatcher {
  GM_COMPONENT(PowerupScriptCS)
 public:
  using PowerUps = PowerupsMainControllerCS::PowerUps;

  PowerUps powerupType = PowerUps::Currency;
  int frequency = 1;
  Transform* tPlayer = nullptr;
  int PUState = 0;  // 0 on the track, 1 collected
  float StartTime = 0;
  InGameScriptCS* hInGameScriptCS = nullptr;
  PowerupsMainControllerCS* hPowerupsMainControllerCS = nullptr;
  bool bDestroyWhenFarFlag = false;
  Vec3 v3DistanceVector{};
  float fCatchRadius = 200;
  Vec3 v3CurrencyLerpPosition{};

  static void describe(FieldSet<PowerupScriptCS>& f);

  ~PowerupScriptCS() override;
  void start() override;
  void fixedUpdate() override;

  void initPowerupScript();
  void toggleMeshRenderer(bool bState);

 private:
  void findPlayer();
  void findRenderers();
  void onTrackStep(float dt);
  void collectedStep();
  void dozeIfIdle(float d2);
  void stopDozing();
  void transformChanged() override { stopDozing(); }  // moved while dozing: look again

  // The renderers that show the item (under the children its type has),
  // found at start or on the first toggle, whichever comes first; the type
  // is set before that and kept.
  bool meshChildrenFound_ = false;
  std::vector<MeshRenderer*> renderers_;
  // Collected, hidden and done flying in: nothing left to do each step.
  bool asleep_ = false;
  // Set up for the track at least once; until then the item lies in its pool.
  bool placed_ = false;
  friend class PickupDozeList;
  PickupDozeList* dozeList_ = nullptr;  // set while dozing
  size_t dozeSlot_ = 0;                 // its place in that list
  bool watching_ = false;
};

}  // namespace gm
