// A small frames-per-second display: the average frame rate over half a
// second, shown on the text mesh of its own object.
#pragma once
#include "engine/core/object.h"

namespace gm {

class TextMesh;

class framespersecondCS : public Component {
  GM_COMPONENT(framespersecondCS)
 public:
  float updateInterval = 0.5f;
  float accum = 0;
  int frames = 0;
  float timeleft = 0;
  float FPS = 0;
  TextMesh* FPS_Text_Ref = nullptr;

  void start() override;
  void update() override;

 private:
  // The text of the last rate shown: a steady rate (a fixed frame time, as
  // headless runs have) is not formatted again.
  float shownFPS_ = 0;
  bool shownValid_ = false;
  char shownText_[32] = {};
};

}  // namespace gm
