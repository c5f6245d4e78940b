// Lifecycle, frame loop, execution order, activation, destruction and the
// exception boundary of the world.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace gm {
namespace {

std::vector<std::string>* gEvents = nullptr;

class Recorder : public Component {
  GM_COMPONENT(Recorder)
 public:
  std::string tag = "R";
  std::function<void(Recorder&)> onUpdate;
  std::function<void(Recorder&)> onFixed;
  int fixedCount = 0, updateCount = 0;
  void note(const std::string& e) {
    if (gEvents) gEvents->push_back(tag + "." + e);
  }
  void awake() override { note("Awake"); }
  void onEnable() override { note("OnEnable"); }
  void start() override { note("Start"); }
  void fixedUpdate() override {
    ++fixedCount;
    note("FixedUpdate");
    if (onFixed) onFixed(*this);
  }
  void update() override {
    ++updateCount;
    note("Update");
    if (onUpdate) onUpdate(*this);
  }
  void lateUpdate() override { note("LateUpdate"); }
  void onDisable() override { note("OnDisable"); }
  void onDestroy() override { note("OnDestroy"); }
};

class Early : public Recorder {
  GM_COMPONENT(Early)
};

class GuiProbe : public Component {
  GM_COMPONENT(GuiProbe)
 public:
  std::vector<std::string> seen;  // each pass's event: "type x,y key"
  std::vector<bool> pauses;
  void onGUI() override {
    const GuiEvent& e = world().currentGuiEvent();
    seen.push_back(std::to_string(int(e.type)) + " " + std::to_string(int(e.mousePosition.x)) + "," +
                   std::to_string(int(e.mousePosition.y)) + " " + e.key);
  }
  void onApplicationPause(bool p) override { pauses.push_back(p); }
};

class Thrower : public Component {
  GM_COMPONENT(Thrower)
 public:
  void update() override { throw std::runtime_error("boom"); }
};

struct WorldTest : ::testing::Test {
  std::vector<std::string> events;
  World world;
  void SetUp() override {
    gEvents = &events;
    Log::clear();
    Log::setEcho(false);
  }
  void TearDown() override {
    gEvents = nullptr;
    ExecutionOrder::clear();
    Log::setEcho(true);
  }
  void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) world.frame(dt);
  }
  std::vector<std::string> only(const std::string& suffix) const {
    std::vector<std::string> r;
    for (auto& e : events)
      if (e.size() >= suffix.size() && e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0) r.push_back(e);
    return r;
  }
};

TEST_F(WorldTest, LifecycleOrderOfOneComponent) {
  auto* o = world.createObject("A");
  o->addComponent<Recorder>();
  frames(2);
  std::vector<std::string> expect{"R.Awake", "R.OnEnable", "R.Start", "R.Update", "R.LateUpdate",
                                  "R.FixedUpdate", "R.Update", "R.LateUpdate"};
  EXPECT_EQ(events, expect);
  world.destroy(o);
  EXPECT_EQ(world.objectCount(), 1u) << "destruction waits for the end of the frame";
  EXPECT_EQ(world.find("A"), nullptr) << "an object being destroyed is no longer found";
  frames(1);
  EXPECT_EQ(world.objectCount(), 0u);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], "R.OnDisable");
  EXPECT_EQ(events.back(), "R.OnDestroy");
}

TEST_F(WorldTest, FixedStepsPerFrameAt60FpsAnd50Hz) {
  auto* r = world.createObject("A")->addComponent<Recorder>();
  std::vector<int> perFrame;
  for (int i = 0; i < 12; ++i) {
    int before = r->fixedCount;
    world.frame(1.0 / 60);
    perFrame.push_back(r->fixedCount - before);
  }
  // 50 steps a second over 60 frames a second: five steps in every six frames.
  EXPECT_EQ(perFrame, (std::vector<int>{0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1}));
  // A long frame runs two steps; one beyond 1/3 s is clamped.
  int before = r->fixedCount;
  world.frame(0.045);
  EXPECT_EQ(r->fixedCount - before, 2);
  before = r->fixedCount;
  world.frame(5.0);
  EXPECT_EQ(r->fixedCount - before, 16);  // 1/3 s at 50 Hz, with the carried remainder
  EXPECT_NEAR(world.time().time(), 12.0 / 60 + 0.045 + 1.0 / 3, 1e-4);
}

TEST_F(WorldTest, TimeInsideFixedStepIsTheStepTime) {
  auto* r = world.createObject("A")->addComponent<Recorder>();
  std::vector<float> stepTimes, deltas;
  r->onFixed = [&](Recorder& self) {
    stepTimes.push_back(self.world().time().time());
    deltas.push_back(self.world().time().deltaTime());
  };
  frames(6);
  ASSERT_EQ(stepTimes.size(), 5u);
  EXPECT_NEAR(stepTimes[0], 0.02f, 1e-6);
  EXPECT_NEAR(stepTimes[4], 0.10f, 1e-6);
  EXPECT_FLOAT_EQ(deltas[0], 0.02f);
  EXPECT_NEAR(world.time().deltaTime(), 1.0 / 60, 1e-6);
}

TEST_F(WorldTest, TimeScaleZeroStopsStepsAndGameTime) {
  auto* r = world.createObject("A")->addComponent<Recorder>();
  frames(3);
  world.time().setTimeScale(0);
  int steps = r->fixedCount;
  float t = world.time().time();
  frames(30);
  EXPECT_EQ(r->fixedCount, steps);
  EXPECT_FLOAT_EQ(world.time().time(), t);
  EXPECT_GT(world.time().realtimeSinceStartup(), 0.5f);
}

TEST_F(WorldTest, ComponentCreatedDuringUpdateStartsBeforeItsFirstUpdate) {
  auto* spawner = world.createObject("Spawner")->addComponent<Recorder>();
  spawner->tag = "S";
  events.clear();
  Recorder* child = nullptr;
  spawner->onUpdate = [&](Recorder& self) {
    if (child) return;
    child = self.world().createObject("Child")->addComponent<Recorder>();
  };
  frames(3);
  std::vector<std::string> c;  // the child keeps the default tag
  for (auto& e : events)
    if (e.rfind("R.", 0) == 0) c.push_back(e);
  ASSERT_GE(c.size(), 4u);
  EXPECT_EQ(c[0], "R.Awake");
  EXPECT_EQ(c[1], "R.OnEnable");
  EXPECT_EQ(c[2], "R.Start");
  // Not updated in the frame that created it; started before any step or update.
  EXPECT_EQ(child->updateCount, 2);
  EXPECT_EQ(std::count(c.begin(), c.end(), "R.Start"), 1);
}

TEST_F(WorldTest, DisabledComponentWaitsForStartAndGetsNoUpdates) {
  auto* o = world.createObject("A");
  auto* r = o->addComponent<Recorder>();
  r->setEnabled(false);
  events.clear();
  frames(3);
  EXPECT_TRUE(events.empty()) << events.front();
  r->setEnabled(true);
  frames(1);
  EXPECT_EQ(events.front(), "R.OnEnable");
  EXPECT_EQ(events[1], "R.Start");
}

TEST_F(WorldTest, ExecutionOrderPriorityThenSceneOrder) {
  ExecutionOrder::set("Early", -10);
  auto* a = world.createObject("A")->addComponent<Recorder>();
  a->tag = "late1";
  auto* b = world.createObject("B")->addComponent<Early>();
  b->tag = "early";
  auto* c = world.createObject("C")->addComponent<Recorder>();
  c->tag = "late2";
  events.clear();
  frames(1);
  EXPECT_EQ(only(".Start"), (std::vector<std::string>{"early.Start", "late1.Start", "late2.Start"}));
  EXPECT_EQ(only(".Update"), (std::vector<std::string>{"early.Update", "late1.Update", "late2.Update"}));
}

// A sleeping component is left out of the fixed pass; woken by one that
// runs before it, it takes its own turn in that same pass, and woken by one
// after it, from the next pass on.
TEST_F(WorldTest, FixedUpdateSleepKeepsEachComponentsTurn) {
  Recorder* r[4];
  for (int i = 0; i < 4; ++i) {
    r[i] = world.createObject("O")->addComponent<Recorder>();
    r[i]->tag = std::to_string(i);
  }
  frames(1, 0.02);
  auto pass = [&](std::function<void()> before = {}) {
    events.clear();
    if (before) before();
    frames(1, 0.02);
    return only(".FixedUpdate");
  };
  using Seen = std::vector<std::string>;
  world.sleepFixedUpdate(*r[1]);
  world.sleepFixedUpdate(*r[2]);
  world.sleepFixedUpdate(*r[2]);  // twice is once
  EXPECT_EQ(pass(), (Seen{"0.FixedUpdate", "3.FixedUpdate"}));
  EXPECT_EQ(only(".Update").size(), 4u) << "only FixedUpdate sleeps";

  r[0]->onFixed = [&](Recorder&) { world.wakeFixedUpdate(*r[2]); };
  EXPECT_EQ(pass(), (Seen{"0.FixedUpdate", "2.FixedUpdate", "3.FixedUpdate"})) << "woken ahead of its turn";
  r[0]->onFixed = {};

  r[3]->onFixed = [&](Recorder&) { world.wakeFixedUpdate(*r[1]); };
  EXPECT_EQ(pass(), (Seen{"0.FixedUpdate", "2.FixedUpdate", "3.FixedUpdate"})) << "its turn had passed";
  r[3]->onFixed = {};
  EXPECT_EQ(pass(), (Seen{"0.FixedUpdate", "1.FixedUpdate", "2.FixedUpdate", "3.FixedUpdate"}));

  // Sleep and wake survive the lists being rebuilt (a new component).
  world.sleepFixedUpdate(*r[0]);
  world.createObject("N")->addComponent<Recorder>()->tag = "new";
  EXPECT_EQ(pass(), (Seen{"1.FixedUpdate", "2.FixedUpdate", "3.FixedUpdate", "new.FixedUpdate"}));
  world.wakeFixedUpdate(*r[0]);
  world.wakeFixedUpdate(*r[0]);
  EXPECT_EQ(pass(), (Seen{"0.FixedUpdate", "1.FixedUpdate", "2.FixedUpdate", "3.FixedUpdate", "new.FixedUpdate"}));
}

// A class that leaves every per-frame call to the base class, as most
// engine components do (renderers, colliders).
class Idle : public Component {
  GM_COMPONENT(Idle)
};

// Many components find on their first turn that they have nothing to do in
// a pass (a pool coming into play), while others change the pass under it:
// every component that uses the pass gets its turn once and in order, and
// afterwards the pass holds exactly those.
TEST_F(WorldTest, ComponentsLeavingAPassTogetherLeaveEveryOtherTurnInPlace) {
  Recorder* r[5];
  for (int i = 0; i < 5; ++i) {
    for (int k = 0; k < 3; ++k) world.createObject("Idle")->addComponent<Idle>();
    r[i] = world.createObject("O" + std::to_string(i))->addComponent<Recorder>();
    r[i]->tag = std::to_string(i);
  }
  r[1]->setEnabled(false);
  r[2]->onUpdate = [&](Recorder& self) {
    r[0]->setEnabled(false);  // behind
    r[1]->setEnabled(true);   // behind: from the next pass
    r[3]->setEnabled(false);  // ahead: not in this pass
    self.onUpdate = {};
  };
  events.clear();
  frames(1, 0.02);
  using Seen = std::vector<std::string>;
  EXPECT_EQ(only(".Update"), (Seen{"0.Update", "2.Update", "4.Update"}));
  EXPECT_EQ(only(".FixedUpdate").size(), 4u);
  // 1 starts on the next frame.
  EXPECT_EQ(world.turnsIn(0), 2u) << "the idle ones leave FixedUpdate";
  EXPECT_EQ(world.turnsIn(1), 2u) << "and Update, with no one else";
  EXPECT_EQ(world.turnsIn(3), 0u);
  events.clear();
  frames(1, 0.02);
  EXPECT_EQ(only(".Update"), (Seen{"1.Update", "2.Update", "4.Update"}));
  EXPECT_EQ(only(".FixedUpdate"), (Seen{"1.FixedUpdate", "2.FixedUpdate", "4.FixedUpdate"}));
  EXPECT_EQ(world.turnsIn(1), 3u);
  // Made after the others learnt it, a new idle one leaves just the same.
  world.createObject("Idle")->addComponent<Idle>();
  frames(1, 0.02);
  EXPECT_EQ(world.turnsIn(1), 3u);
}

// Changes made by one component during a pass: those whose turn lies ahead
// see them in this pass, those behind from the next; nobody is skipped or
// visited twice when the list shifts under the running pass.
TEST_F(WorldTest, ChangesDuringAPassKeepEveryTurnInOrder) {
  Recorder* r[6];
  for (int i = 0; i < 6; ++i) {
    r[i] = world.createObject("O" + std::to_string(i))->addComponent<Recorder>();
    r[i]->tag = std::to_string(i);
  }
  r[1]->setEnabled(false);
  frames(1);
  auto pass = [&] {
    events.clear();
    frames(1);
    return only(".Update");
  };
  using Seen = std::vector<std::string>;
  Recorder* spawned = nullptr;
  r[2]->onUpdate = [&](Recorder& self) {
    self.setEnabled(false);           // itself: the one after it still runs
    r[0]->setEnabled(false);          // behind: the list shifts back under the pass
    r[1]->setEnabled(true);           // behind: from the next pass
    r[3]->setEnabled(false);          // ahead: not in this pass
    r[4]->gameObject().setActive(false);
    r[4]->gameObject().setActive(true);  // ahead and back again: runs
    spawned = world.createObject("New")->addComponent<Recorder>();
    spawned->tag = "new";             // not started: from the next pass
  };
  EXPECT_EQ(pass(), (Seen{"0.Update", "2.Update", "4.Update", "5.Update"}));
  r[2]->onUpdate = {};
  EXPECT_EQ(pass(), (Seen{"1.Update", "4.Update", "5.Update", "new.Update"}));

  // Enabled ahead of the running component: it takes its turn at once.
  r[1]->onUpdate = [&](Recorder&) {
    r[3]->setEnabled(true);
    r[2]->setEnabled(true);
  };
  EXPECT_EQ(pass(), (Seen{"1.Update", "2.Update", "3.Update", "4.Update", "5.Update", "new.Update"}));
  r[1]->onUpdate = {};
  EXPECT_EQ(only(".LateUpdate").size(), 6u) << "the later passes see the same changes";
}

// Moving an object under an inactive parent takes it out of the passes as
// surely as deactivating it; moving it back returns it to its place.
TEST_F(WorldTest, ReparentingUnderAnInactiveParentStopsItsTurns) {
  auto* hidden = world.createObject("Hidden");
  hidden->setActive(false);
  auto* a = world.createObject("A")->addComponent<Recorder>();
  auto* b = world.createObject("B");
  b->addComponent<Recorder>()->tag = "B";
  auto* c = world.createObject("C", &b->transform())->addComponent<Recorder>();
  c->tag = "C";
  frames(1);
  b->transform().setParent(&hidden->transform());
  EXPECT_FALSE(c->isActiveAndEnabled());
  events.clear();
  frames(1);
  EXPECT_EQ(only(".Update"), (std::vector<std::string>{"R.Update"}));
  b->transform().setParent(nullptr);
  events.clear();
  frames(1);
  EXPECT_EQ(only(".Update"), (std::vector<std::string>{"R.Update", "B.Update", "C.Update"}));
  EXPECT_EQ(a->updateCount, 3);
}

// Put to sleep during the fixed pass, a component whose turn lies ahead
// still takes it and leaves from the next pass, as one behind does.
TEST_F(WorldTest, SleepDuringTheFixedPassTakesEffectAfterIt) {
  Recorder* r[3];
  for (int i = 0; i < 3; ++i) {
    r[i] = world.createObject("O" + std::to_string(i))->addComponent<Recorder>();
    r[i]->tag = std::to_string(i);
  }
  frames(1, 0.02);
  auto pass = [&] {
    events.clear();
    frames(1, 0.02);
    return only(".FixedUpdate");
  };
  using Seen = std::vector<std::string>;
  r[0]->onFixed = [&](Recorder& self) {
    world.sleepFixedUpdate(*r[2]);
    world.sleepFixedUpdate(self);
    world.sleepFixedUpdate(*r[1]);
    world.wakeFixedUpdate(*r[1]);  // woken before its turn: stays in
  };
  EXPECT_EQ(pass(), (Seen{"0.FixedUpdate", "1.FixedUpdate", "2.FixedUpdate"}));
  r[0]->onFixed = {};
  EXPECT_EQ(pass(), (Seen{"1.FixedUpdate"}));
  world.wakeFixedUpdate(*r[0]);
  world.wakeFixedUpdate(*r[2]);
  r[1]->onFixed = [&](Recorder&) {
    world.sleepFixedUpdate(*r[0]);
    world.sleepFixedUpdate(*r[2]);
    world.wakeFixedUpdate(*r[2]);
    world.sleepFixedUpdate(*r[2]);  // asleep again before its turn: still takes it
  };
  EXPECT_EQ(pass(), (Seen{"0.FixedUpdate", "1.FixedUpdate", "2.FixedUpdate"}));
  r[1]->onFixed = {};
  EXPECT_EQ(pass(), (Seen{"1.FixedUpdate"}));
}

TEST_F(WorldTest, AwakeRunsInExecutionOrderWhenATreeIsAdopted) {
  ExecutionOrder::set("Early", -10);
  auto* root = world.newObject("Root");
  root->addComponent<Recorder>()->tag = "first";
  auto* kid = world.newObject("Kid", &root->transform());
  kid->addComponent<Early>()->tag = "early";
  EXPECT_TRUE(events.empty()) << "no lifecycle before adoption";
  world.adopt({root});
  EXPECT_EQ(only(".Awake"), (std::vector<std::string>{"early.Awake", "first.Awake"}));
}

TEST_F(WorldTest, DeactivationStopsUpdatesOfTheSubtreeAndReactivationResumes) {
  auto* parent = world.createObject("P");
  auto* kid = world.createObject("K", &parent->transform());
  auto* r = kid->addComponent<Recorder>();
  frames(2);
  parent->setActive(false);
  EXPECT_FALSE(kid->activeInHierarchy());
  EXPECT_TRUE(kid->activeSelf());
  EXPECT_EQ(events.back(), "R.OnDisable");
  int updates = r->updateCount;
  frames(5);
  EXPECT_EQ(r->updateCount, updates);
  parent->setActive(true);
  EXPECT_EQ(events.back(), "R.OnEnable");
  frames(1);
  EXPECT_EQ(r->updateCount, updates + 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "R.Start"), 1);
}

TEST_F(WorldTest, InactiveObjectAwakesWhenFirstActivated) {
  auto* o = world.newObject("A");
  o->setActive(false);
  o->addComponent<Recorder>();
  world.adopt({o});
  frames(2);
  EXPECT_TRUE(events.empty());
  o->setActive(true);
  EXPECT_EQ(events, (std::vector<std::string>{"R.Awake", "R.OnEnable"}));
}

TEST_F(WorldTest, ExceptionInOneComponentDoesNotStopTheOthers) {
  world.createObject("Bad")->addComponent<Thrower>();
  auto* good = world.createObject("Good")->addComponent<Recorder>();
  frames(3);
  EXPECT_EQ(good->updateCount, 3);
  EXPECT_TRUE(Log::contains("exception in Bad (Thrower) during Update: boom"));
}

// Every component in a pass sees the whole event: the layout pass before an
// event has its mouse position but no key, and no key outlives its pass.
TEST_F(WorldTest, GuiPassesLayoutEachEventAndRepaint) {
  auto* a = world.createObject("A")->addComponent<GuiProbe>();
  auto* b = world.createObject("B")->addComponent<GuiProbe>();
  using Seen = std::vector<std::string>;
  const std::string layout = std::to_string(int(GuiEventType::Layout)), repaint = std::to_string(int(GuiEventType::Repaint)),
                    keyDown = std::to_string(int(GuiEventType::KeyDown)),
                    mouseDown = std::to_string(int(GuiEventType::MouseDown));
  frames(1);
  EXPECT_EQ(a->seen, (Seen{layout + " 0,0 ", repaint + " 0,0 "}));
  a->seen.clear();
  b->seen.clear();
  world.queueGuiEvent({GuiEventType::KeyDown, {3, 4}, "space"});
  world.queueGuiEvent({GuiEventType::MouseDown, {10, 20}, {}});
  frames(1);
  const Seen expected{layout + " 3,4 ",    keyDown + " 3,4 space", layout + " 10,20 ", mouseDown + " 10,20 ",
                      layout + " 0,0 ", repaint + " 0,0 "};
  EXPECT_EQ(a->seen, expected);
  EXPECT_EQ(b->seen, expected);
}

TEST_F(WorldTest, ApplicationPauseReachesActiveEnabledComponents) {
  auto* on = world.createObject("On")->addComponent<GuiProbe>();
  auto* off = world.createObject("Off")->addComponent<GuiProbe>();
  off->setEnabled(false);
  auto* hidden = world.createObject("Hidden")->addComponent<GuiProbe>();
  hidden->gameObject().setActive(false);
  world.applicationPause(true);
  world.applicationPause(false);
  EXPECT_EQ(on->pauses, (std::vector<bool>{true, false}));
  EXPECT_TRUE(off->pauses.empty());
  EXPECT_TRUE(hidden->pauses.empty());
}

TEST_F(WorldTest, PathLookupAndHierarchy) {
  auto* a = world.createObject("HUDMainGroup");
  auto* b = world.createObject("HUDGroup", &a->transform());
  auto* c = world.createObject("HUDPause", &b->transform());
  EXPECT_EQ(world.find("HUDMainGroup/HUDGroup/HUDPause"), c);
  EXPECT_EQ(world.find("HUDGroup"), nullptr) << "a leading name is a root";
  EXPECT_EQ(world.find("HUDMainGroup/Nope"), nullptr);
  EXPECT_EQ(c->path(), "HUDMainGroup/HUDGroup/HUDPause");
}

TEST_F(WorldTest, DestroyingAParentDestroysChildrenOnce) {
  auto* p = world.createObject("P");
  p->addComponent<Recorder>()->tag = "p";
  auto* k = world.createObject("K", &p->transform());
  k->addComponent<Recorder>()->tag = "k";
  frames(1);
  world.destroy(k);
  world.destroy(p);
  frames(1);
  EXPECT_EQ(world.objectCount(), 0u);
  EXPECT_EQ(std::count(events.begin(), events.end(), "k.OnDestroy"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "p.OnDestroy"), 1);
}

}  // namespace
}  // namespace gm
