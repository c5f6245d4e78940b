// A small report of where the game is, which the page exposes to tests and to
// anyone debugging in the browser console (glenmarrow.state()): the scene, the
// run controller's menu status, pause and energy, the lane, distance and
// currency of the current run, the accelerometer reading, the runs started as the achievements count
// them (kept in the save game), and how many frames the front end drew.
#pragma once
#include <string>

#include "engine/core/world.h"

namespace gm {

struct FrontEndFacts {
  int framesDrawn = 0;
  int width = 0, height = 0;  // the canvas in device pixels
  bool background = false;    // the page is hidden
  std::string audio;          // "off", "waiting for a tap", "running"
};

// One JSON object. Fields of the run are present only while "Scene_1" (or a
// scene with a "Player") is loaded.
std::string stateReport(World& world, const FrontEndFacts& facts);

// Where an object is on the screen as a camera sees it, in pixels from the
// bottom-left, as JSON {"x": .., "y": ..}; "null" when either is missing or
// the object is behind the camera or off the screen.
std::string screenPointReport(World& world, const std::string& objectPath, const std::string& cameraPath);

// The centre of the immediate-mode GUI button with this label in the last
// frame, in pixels from the top-left, as JSON {"x": .., "y": ..}; "null" when
// no such button was drawn.
std::string guiButtonReport(World& world, const std::string& label);

}  // namespace gm
