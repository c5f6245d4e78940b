/*
 * Each physics step closes a deltaTime share of the gap between the turn and 8, then applies it
 * about Y.
 */
#include "game/track/siren_rotate.h"

#include "engine/core/world.h"

namespace gm {

void SirenRotateCS::start() {
  if (!tBackgroundRotation) tBackgroundRotation = &transform();
}

void SirenRotateCS::fixedUpdate() {
  fBackgroundRotateValue = Lerp(fBackgroundRotateValue, 8.f, world().time().deltaTime());
  if (tBackgroundRotation) tBackgroundRotation->rotateY(fBackgroundRotateValue);
}

}  // namespace gm
