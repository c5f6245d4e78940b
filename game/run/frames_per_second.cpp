/*
 * Sums one rate per frame until the interval runs out, then averages them, updates the text and
 * starts a new window.
 */
#include "game/run/frames_per_second.h"

#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/math.h"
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
  // A frame with no elapsed time is left out, as it would divide by zero below.
  if (dt <= 0) return;
  timeleft -= dt;
  // This averages rates, not time: at time scale 1, frames of 0.01 and 0.03 seconds give about
  // 66.7, not 50.
  accum += t.timeScale() / dt;
  ++frames;
  if (timeleft <= 0) {
    FPS = accum / float(frames);
    if (!shownValid_ || !sameBits(FPS, shownFPS_)) {
      // printf's default form of a number: six significant digits.
      std::snprintf(shownText_, sizeof shownText_, "%g", double(FPS));
      shownFPS_ = FPS;
      shownValid_ = true;
    }
    if (FPS_Text_Ref) FPS_Text_Ref->setText(shownText_);
    timeleft = updateInterval;
    accum = 0;
    frames = 0;
  }
}

}  // namespace gm
