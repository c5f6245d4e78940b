/*
 * Replays timed input from a text script. parse turns each line into actions stored under a frame
 * number, and apply feeds one frame's actions to Input through the same calls a front end uses.
 * load puts a size-limited file read in front of parse. An error throws std::invalid_argument
 * naming the source, so a script with a bad line is refused whole.
 */
#include "engine/input/input_script.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace gm {

// The release falls one frame later, so the press is seen as held for a frame.
void InputScript::tap(int frame, Vec2 p) {
  press(frame, p);
  release(frame + 1, p);
}

void InputScript::drag(int frame, Vec2 from, Vec2 to, int frames) {
  if (frames < 1) frames = 1;
  press(frame, from);
  // Over 4 frames from x 0 to x 100 the moves give 25, 50, 75 and 100, and the release shares the
  // frame of the last one.
  for (int i = 1; i <= frames; ++i) move(frame + i, from + (to - from) * (float(i) / float(frames)));
  release(frame + frames, to);
}

void InputScript::key(int frame, const std::string& name) {
  keyDown(frame, name);
  keyUp(frame + 1, name);
}

void InputScript::apply(int frame, Input& input) const {
  // Only an exact frame number matches, so the caller has to apply every frame; a skipped frame's
  // actions are not made up later.
  auto it = actions_.find(frame);
  if (it == actions_.end()) return;
  for (auto& a : it->second) {
    Vec2 p{a.value.x, a.value.y};
    switch (a.kind) {
      case Action::Press: input.pointerDown(p); break;
      case Action::Move: input.pointerMove(p); break;
      // NaN marks a release without a point, which lifts the pointer at its last position.
      case Action::Release: input.pointerUp(std::isnan(p.x) ? input.pointerPosition() : p); break;
      case Action::KeyDown: input.keyDown(a.key); break;
      case Action::KeyUp: input.keyUp(a.key); break;
      case Action::Tilt: input.setAcceleration(a.value); break;
      case Action::Screen: input.setScreen(int(a.value.x), int(a.value.y)); break;
    }
  }
}

namespace {

// Reads one number from the line, refusing what the game cannot use: not a
// number, infinite, or outside [lo, hi].
double boundedNumber(std::istringstream& in, double lo, double hi, const std::string& what,
                     const std::function<void(const std::string&)>& fail) {
  std::string token;
  // fail has to throw: the code after each call carries on as if the check had passed.
  if (!(in >> token)) fail(what);
  char* end = nullptr;
  // strtod sets errno on a range error but does not reset it on success.
  errno = 0;
  const double v = std::strtod(token.c_str(), &end);
  // The whole token must be used up, so "12px" is refused.
  if (end == token.c_str() || *end != '\0') fail(what + ", got \"" + token + "\"");
  // strtod accepts "nan" and "inf". NaN would slip through both bound comparisons, hence isfinite.
  if (!std::isfinite(v) || errno == ERANGE || v < lo || v > hi) {
    std::ostringstream range;
    range << what << " from " << lo << " to " << hi << ", got \"" << token << "\"";
    fail(range.str());
  }
  return v;
}

}  // namespace

InputScript InputScript::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::invalid_argument(path + ": cannot be read");
  // One byte over the limit is enough to tell that a file is too long without reading the rest.
  std::string text(kMaxBytes + 1, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(size_t(in.gcount()));
  // A file shorter than the buffer sets eofbit and failbit, so only badbit counts as an error.
  if (in.bad()) throw std::invalid_argument(path + ": cannot be read");
  if (text.size() > kMaxBytes)
    throw std::invalid_argument(path + ": an input script is at most " + std::to_string(kMaxBytes >> 20) + " MiB");
  return parse(text, path);
}

InputScript InputScript::parse(const std::string& text, const std::string& source) {
  if (text.size() > kMaxBytes)
    throw std::invalid_argument(source + ": an input script is at most " + std::to_string(kMaxBytes >> 20) + " MiB");
  // Also keeps the end test in boundedNumber sound, as a NUL inside a token would look like its
  // end.
  if (text.find('\0') != std::string::npos) throw std::invalid_argument(source + ": not a text file (it holds a NUL byte)");
  InputScript s;
  std::istringstream lines(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(lines, line)) {
    // Blank and comment lines count too, so the number in an error matches the file.
    ++lineNo;
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::function<void(const std::string&)> fail = [&](const std::string& what) {
      throw std::invalid_argument(source + ":" + std::to_string(lineNo) + ": " + what);
    };
    std::string first;
    if (!(in >> first)) continue;
    // The word was read only to detect a blank line; going back lets it be read again as the time.
    in.clear();
    in.seekg(0);
    const double t = boundedNumber(in, 0, kMaxSeconds, "expected a time in seconds first", fail);
    std::string action;
    if (!(in >> action)) fail("a time needs an action after it");
    // Times map to the nearest frame at 60 a second: 0.5 is frame 30, and 1.01 gives 60.6, so
    // frame 61.
    const int frame = int(std::lround(t * 60));
    auto point = [&] {
      float x = float(boundedNumber(in, -kMaxCoordinate, kMaxCoordinate, action + " needs x and y in pixels", fail));
      float y = float(boundedNumber(in, -kMaxCoordinate, kMaxCoordinate, action + " needs x and y in pixels", fail));
      return Vec2{x, y};
    };
    auto word = [&] {
      std::string w;
      if (!(in >> w)) fail(action + " needs a key name");
      return w;
    };
    if (action == "tap") {
      s.tap(frame, point());
    } else if (action == "swipe") {
      // Declarators are evaluated left to right, so the first pair of numbers is the start.
      Vec2 from = point(), to = point();
      double frames = boundedNumber(in, 1, kMaxSwipeFrames, "swipe needs a number of frames", fail);
      if (frames != std::floor(frames)) fail("swipe needs a whole number of frames");
      s.drag(frame, from, to, int(frames));
    } else if (action == "press") {
      s.press(frame, point());
    } else if (action == "move") {
      s.move(frame, point());
    } else if (action == "release") {
      // Without a point the pointer lifts where it is.
      s.release(frame, {NAN, NAN});
    } else if (action == "key") {
      s.key(frame, word());
    } else if (action == "keydown") {
      s.keyDown(frame, word());
    } else if (action == "keyup") {
      s.keyUp(frame, word());
    } else if (action == "tilt") {
      Vec3 g;
      for (float* c : {&g.x, &g.y, &g.z}) *c = float(boundedNumber(in, -kMaxTilt, kMaxTilt, "tilt needs x, y and z in g", fail));
      s.tilt(frame, g);
    } else if (action == "screen") {
      double w = boundedNumber(in, 1, kMaxScreenSide, "screen needs a width and a height in pixels", fail);
      double h = boundedNumber(in, 1, kMaxScreenSide, "screen needs a width and a height in pixels", fail);
      // apply converts the sides with int(), which would silently cut a fraction.
      if (w != std::floor(w) || h != std::floor(h)) fail("a screen size is whole pixels");
      s.add(frame, {Action::Screen, {float(w), float(h), 0}, {}});
    } else {
      fail("unknown action \"" + action + "\" (expected tap, swipe, press, move, release, key, keydown, keyup, tilt, screen)");
    }
    // Checked once a line's actions are in, so a long swipe is stored before it is refused.
    if (s.count_ > kMaxActions) fail("more than " + std::to_string(kMaxActions) + " input actions");
    // Leftover words are an error, so "release 10 20" fails instead of dropping its point.
    std::string extra;
    if (in >> extra) fail("unexpected \"" + extra + "\" after " + action);
  }
  return s;
}

}  // namespace gm
