// The pit fall: the player controller reports that there is no ground under
// and beside the character; from then on this component drains the run's
// energy every frame, so that the fall ends the run.
//
// The drain is time-based: fPitEnergyDrainPerSecond energy per second of
// game time, whole units taken as they accumulate, so a fall empties a full
// energy bar in one second at any frame rate.
#pragma once
#include "engine/content/component_registry.h"
#include "engine/core/object.h"

namespace gm {

class InGameScriptCS;
class ControllerScriptCS;

class PitsMainControllerCS : public Component {
  GM_COMPONENT(PitsMainControllerCS)
 public:
  Transform* tPlayer = nullptr;
  bool bPitFallingStart = false;
  InGameScriptCS* hInGameScriptCS = nullptr;
  ControllerScriptCS* hControllerScriptCS = nullptr;
  float fPitEnergyDrainPerSecond = 100;
  float fPitEnergyDrainCarry = 0;  // fraction of a unit not yet taken

  static void describe(FieldSet<PitsMainControllerCS>& f) {
    f.field("fPitEnergyDrainPerSecond", &PitsMainControllerCS::fPitEnergyDrainPerSecond);
  }

  void start() override;
  void update() override;

  // Marks the fall; later calls while falling change nothing.
  void setPitValues();
  bool isFallingInPit() const { return bPitFallingStart; }
  // Whole units of energy a fall takes in a frame of `deltaTime` seconds.
  int pitEnergyDrain(float deltaTime);
};

}  // namespace gm
