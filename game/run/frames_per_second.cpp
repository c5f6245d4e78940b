#include "game/run/frames_per_second.h"

#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/text_mesh.h"

namespace gm {

void framespersecondCS::start() {
  FPS_Text_Ref = gameObject().getComponent<TextMesh>();
  if (!FPS_Text_Ref) Log::error("framespersecondCS on \"" + gameObject().path() + "\": no TextMesh on the same object");
  timeleft = updateInterval;
}

void framespersecondCS::update() {
  const Time& t = world().time();
  const float dt = t.deltaTime();
  if (dt <= 0) return;
  timeleft -= dt;
  accum += t.timeScale() / dt;
  ++frames;
  if (timeleft <= 0) {
    FPS = accum / float(frames);
    // The default decimal form of a float: shortest round-trip digits.
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(FPS));
    if (FPS_Text_Ref) FPS_Text_Ref->setText(text);
    timeleft = updateInterval;
    accum = 0;
    frames = 0;
  }
}

}  // namespace gm
