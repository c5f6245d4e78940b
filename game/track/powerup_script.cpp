#include "game/track/powerup_script.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "game/track/element_type.h"
#include "engine/ui/mesh_renderer.h"
#include "game/track/track_partners.h"

namespace gm {

namespace {
constexpr float kNearSqr = 200.f * 200.f;    // the player has come near
constexpr float kPassedSqr = 300.f * 300.f;  // ... and is now this far past
constexpr float kSpinDegreesPerSecond = 160;
// Past this a collected item's fly-in is over in either mode: it only copies
// the player's position each step.
constexpr float kFlightOverSeconds = 0.8f;
// Dozing is worth it only this far from any change; the slack covers the
// rounding between squared and plain distances.
constexpr float kMinDozeDistance = 2.f;
constexpr float kDozeSlack = 1.f;

void readPowerUps(const nlohmann::json& v, PowerupsMainControllerCS::PowerUps& out, FieldContext& ctx) {
  using P = PowerupsMainControllerCS::PowerUps;
  static constexpr std::pair<const char*, P> kNames[] = {
      {"Magnetism", P::Magnetism}, {"Ghost", P::Ghost}, {"Currency", P::Currency}};
  for (auto& [name, value] : kNames)
    if ((v.is_string() && v.get_ref<const std::string&>() == name) || (v.is_number_integer() && v.get<int64_t>() == int(value))) {
      out = value;
      return;
    }
  ctx.fail("expected a powerup type (Magnetism, Ghost, Currency or 0, 1, 2), got " + v.dump());
}

// The renderers of a child and its descendants, gathered once: hiding
// repeats every step of a passed or collected item's life.
void gatherRenderers(Transform* root, std::vector<MeshRenderer*>& out) {
  if (!root) return;
  for (auto& c : root->gameObject().components())
    if (auto* r = dynamic_cast<MeshRenderer*>(c.get())) out.push_back(r);
  for (Transform* child : root->children()) gatherRenderers(child, out);
}

bool anyRendererOn(const Transform& root) {
  for (auto& c : root.gameObject().components())
    if (auto* r = dynamic_cast<MeshRenderer*>(c.get()); r && r->enabled()) return true;
  for (const Transform* child : root.children())
    if (anyRendererOn(*child)) return true;
  return false;
}
}  // namespace

void PowerupScriptCS::describe(FieldSet<PowerupScriptCS>& f) {
  f.field("frequency", &PowerupScriptCS::frequency, 1, kMaxElementFrequency);
  f.custom("powerupType", [](PowerupScriptCS& c, const nlohmann::json& v, FieldContext& ctx) {
    readPowerUps(v, c.powerupType, ctx);
  });
}

void PowerupScriptCS::findPlayer() {
  GameObject* player = world().find("Player");
  if (!player) return;
  tPlayer = &player->transform();
  hInGameScriptCS = player->getComponent<InGameScriptCS>();
  hPowerupsMainControllerCS = player->getComponent<PowerupsMainControllerCS>();
}

PowerupScriptCS::~PowerupScriptCS() {
  if (dozeList_) dozeList_->forget(*this);
  if (watching_) transform().removeWatcher(*this);
}

void PowerupScriptCS::start() {
  findPlayer();
  transform().addWatcher(*this);
  watching_ = true;
  findRenderers();  // now, while the pools are being built, not at the first placement
}

void PowerupScriptCS::stopDozing() {
  if (dozeList_) dozeList_->wake(*this);
}

void PowerupScriptCS::initPowerupScript() {
  stopDozing();
  if (asleep_) world().wakeFixedUpdate(*this);
  PUState = 0;
  asleep_ = false;
  placed_ = true;
  bDestroyWhenFarFlag = false;
  transform().setLocalScale({1, 1, 1});
  StartTime = 0;
  v3DistanceVector = {};
  toggleMeshRenderer(true);
}

void PowerupScriptCS::findRenderers() {
  if (!meshChildrenFound_) {
    switch (powerupType) {
      case PowerUps::Magnetism:
        gatherRenderers(transform().find("Center"), renderers_);
        break;
      case PowerUps::Currency:
        gatherRenderers(transform().find("A_Crystal"), renderers_);
        gatherRenderers(transform().find("Shadow"), renderers_);
        break;
      case PowerUps::Ghost:
        break;
    }
    meshChildrenFound_ = true;
  }
}

void PowerupScriptCS::toggleMeshRenderer(bool bState) {
  findRenderers();
  for (MeshRenderer* r : renderers_) r->setEnabled(bState);
}

void PowerupScriptCS::fixedUpdate() {
  if (!tPlayer || !hPowerupsMainControllerCS) return;
  if (hInGameScriptCS && hInGameScriptCS->isGamePaused()) return;
  if (PUState == 0) onTrackStep(world().time().deltaTime());
  else if (!asleep_) collectedStep();
}

void PowerupScriptCS::onTrackStep(float dt) {
  v3DistanceVector = transform().position() - tPlayer->position();
  const float d2 = v3DistanceVector.sqrMagnitude();
  if (d2 < kNearSqr) {
    bDestroyWhenFarFlag = true;
  } else if (bDestroyWhenFarFlag && d2 > kPassedSqr) {
    if (powerupType == PowerUps::Currency) {
      toggleMeshRenderer(false);
    } else {
      gameObject().setActive(false);
      return;
    }
  }
  if (powerupType == PowerUps::Currency) fCatchRadius = hPowerupsMainControllerCS->fMangetismRadius;
  if (d2 < fCatchRadius) {
    PUState = 1;
    StartTime = world().time().time();
    hPowerupsMainControllerCS->collectedPowerup(powerupType);
  }
  if (powerupType != PowerUps::Currency) transform().rotateY(dt * kSpinDegreesPerSecond);
  dozeIfIdle(d2);
}

// After a step that left a currency item on the track, or a spinning item
// in its pool: while the player stays outside the catch radius (and the near
// radius, until it has first come near; once it has, within the distance
// past which the item hides), a step changes nothing but a turn nobody sees.
void PowerupScriptCS::dozeIfIdle(float d2) {
  if ((powerupType != PowerUps::Currency && placed_) || PUState != 0 || !watching_ || !hPowerupsMainControllerCS) return;
  const float d = std::sqrt(d2);
  const float catchReach = std::sqrt(std::max(fCatchRadius, 0.f));
  // Coming near is a change only the first time (it starts the watch for
  // being left behind); once near, only the catch and being left behind are.
  float distance = bDestroyWhenFarFlag ? d - catchReach : d - std::max(std::sqrt(kNearSqr), catchReach);
  if (bDestroyWhenFarFlag && !(d2 > kPassedSqr)) distance = std::min(distance, std::sqrt(kPassedSqr) - d);
  if (!(distance > kMinDozeDistance)) return;
  hPowerupsMainControllerCS->dozingPickups.doze(*this, double(distance - kDozeSlack));
}

void PowerupScriptCS::collectedStep() {
  const float t = world().time().time() - StartTime;
  const bool magnetism = hPowerupsMainControllerCS->isPowerupActive(PowerUps::Magnetism);
  Transform& self = transform();
  if (magnetism) {
    v3CurrencyLerpPosition = tPlayer->position() + Vec3{2, 5, 0};
    self.setPosition(Lerp(self.position(), v3CurrencyLerpPosition, t / 0.8f));
    self.setLocalScale(Lerp(self.localScale(), Vec3{0.1f, 0.1f, 0.1f}, t / 0.8f));
  } else {
    self.setPosition(Lerp(self.position(), tPlayer->position(), t / 0.2f));
    self.setLocalScale(Lerp(self.localScale(), Vec3{0.01f, 0.01f, 0.01f}, t / 0.002f));
  }
  if (t > 0.2f) {
    // Under Magnetism the item stays active and keeps following, hidden.
    if (powerupType == PowerUps::Currency || magnetism) toggleMeshRenderer(false);
    else gameObject().setActive(false);
  }
  // A hidden item that only follows the player shows nothing and is no
  // longer looked at by the pools (they take collected items whatever their
  // place): it sleeps until it is set up again. Many lie collected at once.
  if (t > kFlightOverSeconds && powerupType != PowerUps::Ghost && gameObject().activeSelf() && !anyRendererOn(self)) {
    asleep_ = true;
    world().sleepFixedUpdate(*this);  // not even visited until set up again
  }
}

}  // namespace gm
