// A small world for the run scripts, built in code: flat ground on the
// ground layer, "Player" with the run controller, the player controller and
// the swipe detector over a jointed "Prisoner" with the game's clips, the
// two sensors, the enemy, the camera and the sound manager with its sources.
// There is no track: the character runs on the spot, which is all the
// mechanics below need (heights, lanes, actions, sensors, timers).
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/anim/animation.h"
#include "engine/anim/animation_library.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/clip_library.h"
#include "engine/audio/mixer.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "game/common/game_registry.h"
#include "game/run/camera_controller.h"
#include "game/run/controller_script.h"
#include "game/run/enemy_controller.h"
#include "game/run/in_game_script.h"
#include "game/run/player_sensors.h"
#include "game/run/sound_manager.h"
#include "game/run/swipe_controls.h"

#ifndef GM_CONTENT_DIR
#define GM_CONTENT_DIR "content"
#endif

namespace gm::testing {

struct RunWorld {
  static constexpr double kFrame = 1.0 / 60.0;

  AnimationLibrary animations;
  Mixer mixer{44100, 2};
  ClipLibrary clips{44100};
  PhysicsWorld physics;
  World world;
  GameObject* player = nullptr;
  InGameScriptCS* game = nullptr;
  ControllerScriptCS* ctrl = nullptr;
  SwipeControlsCS* swipe = nullptr;
  Animation* clipPlayer = nullptr;
  Animator* animator = nullptr;
  PlayerFrontColliderScriptCS* front = nullptr;
  PlayerSidesColliderScriptCS* sides = nullptr;
  EnemyControllerCS* enemy = nullptr;
  CameraControllerCS* camera = nullptr;
  SoundManagerCS* sound = nullptr;

  // animatorMode: the character is "Prisoner(MecAnim)" with the game's state machine.
  explicit RunWorld(bool animatorMode = false) {
    installExecutionOrder();
    animations.loadContent(GM_CONTENT_DIR);
    AnimationLibrary::setCurrent(&animations);
    clips.loadFile(std::string(GM_CONTENT_DIR) + "/sounds.json");
    world.setPhysics(&physics);
    world.addFixedStepSystem(&physics);
    world.setMixer(&mixer);
    world.setClips(&clips);

    GameObject* ground = world.createObject("Ground");
    ground->setLayer(ControllerScriptCS::kGroundLayer);
    ground->transform().setPosition({0, -1, 0});
    ground->addComponent<BoxCollider>()->size = {4000, 2, 400};

    player = world.createObject("Player");
    player->transform().setPosition({50, 0.6f, 0});
    game = player->addComponent<InGameScriptCS>();
    ctrl = player->addComponent<ControllerScriptCS>();
    swipe = player->addComponent<SwipeControlsCS>();
    GameObject* rotation = world.createObject("PlayerRotation", &player->transform());
    GameObject* mesh = world.createObject("PlayerMesh", &rotation->transform());
    world.createObject("BlobShadowPlane", &player->transform());
    if (animatorMode) {
      GameObject* prisoner = world.createObject("Prisoner(MecAnim)", &mesh->transform());
      addBones(prisoner);
      animator = prisoner->addComponent<Animator>();
      animator->setController(animations.controller("prisoner"));
    } else {
      GameObject* prisoner = world.createObject("Prisoner", &mesh->transform());
      addBones(prisoner);
      clipPlayer = prisoner->addComponent<Animation>();
      clipPlayer->playAutomatically = false;
      for (auto name : {"run", "jump", "slide", "death", "left", "right", "Idle_1", "Idle_2"})
        clipPlayer->addClip(animations.clip(name));
    }

    front = sensor("PlayerFrontCollider", {6, 10, 5})->addComponent<PlayerFrontColliderScriptCS>();
    sides = sensor("PlayerSidesCollider", {8, 10, 9})->addComponent<PlayerSidesColliderScriptCS>();
    enemy = world.createObject("Enemy")->addComponent<EnemyControllerCS>();
    camera = world.createObject("Main Camera")->addComponent<CameraControllerCS>();
    buildSoundManager();
    frames(2);  // every set-up has run; the main menu state is taken
  }
  ~RunWorld() {
    if (AnimationLibrary::current() == &animations) AnimationLibrary::setCurrent(nullptr);
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      world.input().beginFrame();
      if (!pendingRelease.empty()) world.input().keyUp(pendingRelease);
      pendingRelease.clear();
      if (feed) feed(world.input());
      feed = nullptr;
      world.frame(kFrame);
    }
  }
  void seconds(double s) { frames(int(s * 60 + 0.5)); }
  // One frame of exactly one physics step, with `keyName` (if any) pressed in
  // it, the frame before the step that takes it, and released in the next.
  void physicsStep(const char* keyName = nullptr) {
    world.input().beginFrame();
    if (!pendingRelease.empty()) world.input().keyUp(pendingRelease);
    pendingRelease.clear();
    if (keyName) {
      world.input().keyDown(keyName);
      pendingRelease = keyName;
    }
    world.frame(0.02);
  }
  // One frame with a key pressed; it is released in the next frame.
  void key(const std::string& name) {
    feed = [name](Input& in) { in.keyDown(name); };
    frames(1);
    pendingRelease = name;
  }
  // A drag over two frames: press at `from`, then move to `to` (and release).
  void swipe2(Vec2 from, Vec2 to) {
    feed = [from](Input& in) { in.pointerDown(from); };
    frames(1);
    feed = [to](Input& in) {
      in.pointerMove(to);
      in.pointerUp(to);
    };
    frames(2);  // released with the move; classified and read in these frames
  }
  void launch() {
    game->launchGame();
    frames(1);
  }
  float height() const { return player->transform().position().y; }

  // The bones the game's clips animate.
  void addBones(GameObject* root) {
    auto bone = [this](GameObject* parent, const char* name) { return world.createObject(name, &parent->transform()); };
    GameObject* hips = bone(root, "Hips");
    GameObject* spine = bone(hips, "Spine");
    bone(spine, "Head");
    bone(bone(spine, "ArmL"), "ForearmL");
    bone(bone(spine, "ArmR"), "ForearmR");
    bone(bone(hips, "LegL"), "ShinL");
    bone(bone(hips, "LegR"), "ShinR");
  }

  std::function<void(Input&)> feed;
  std::string pendingRelease;

 private:
  GameObject* sensor(const char* name, Vec3 size) {
    GameObject* o = world.createObject(name);
    o->setLayer(8);
    auto* box = o->addComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = size;
    return o;
  }
  AudioSource* source(GameObject* parent, const char* name, const char* clip, bool loop) {
    GameObject* o = world.createObject(name, &parent->transform());
    auto* s = o->addComponent<AudioSource>();
    s->setClip(clip);
    s->setLoop(loop);
    return s;
  }
  void buildSoundManager() {
    GameObject* o = world.createObject("SoundManager");
    sound = o->addComponent<SoundManagerCS>();
    sound->asCharacterSounds = {source(o, "Footsteps", "footsteps", true), source(o, "JumpLand", "jump_land", false)};
    sound->asPowerupSounds = {source(o, "CurrencyCollection", "coin", false), source(o, "PowerupCollection", "powerup_pickup", false)};
    sound->asMenuSounds = {source(o, "ButtonTap", "button_tap", false)};
    sound->asMusic = {source(o, "Music", "music", true)};
    sound->asEnemySounds = {source(o, "TiresSqueal", "tires_squeal", false), source(o, "Siren", "siren", true)};
  }
};

// An obstacle box on the obstacle layer (10), its base on the ground.
inline GameObject* addObstacle(World& w, Vec3 position, Vec3 size) {
  GameObject* o = w.createObject("Obstacle");
  o->setLayer(10);
  o->transform().setPosition(position);
  auto* box = o->addComponent<BoxCollider>();
  box->size = size;
  box->center = {0, size.y / 2, 0};
  return o;
}

}  // namespace gm::testing
