#include "engine/input/input_script.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace gm {

void InputScript::tap(int frame, Vec2 p) {
  press(frame, p);
  release(frame + 1, p);
}

void InputScript::drag(int frame, Vec2 from, Vec2 to, int frames) {
  if (frames < 1) frames = 1;
  press(frame, from);
  for (int i = 1; i <= frames; ++i) move(frame + i, from + (to - from) * (float(i) / float(frames)));
  release(frame + frames, to);
}

void InputScript::key(int frame, const std::string& name) {
  keyDown(frame, name);
  keyUp(frame + 1, name);
}

void InputScript::apply(int frame, Input& input) const {
  auto it = actions_.find(frame);
  if (it == actions_.end()) return;
  for (auto& a : it->second) {
    Vec2 p{a.value.x, a.value.y};
    switch (a.kind) {
      case Action::Press: input.pointerDown(p); break;
      case Action::Move: input.pointerMove(p); break;
      case Action::Release: input.pointerUp(std::isnan(p.x) ? input.pointerPosition() : p); break;
      case Action::KeyDown: input.keyDown(a.key); break;
      case Action::KeyUp: input.keyUp(a.key); break;
      case Action::Tilt: input.setAcceleration(a.value); break;
      case Action::Screen: input.setScreen(int(a.value.x), int(a.value.y)); break;
    }
  }
}

InputScript InputScript::parse(const std::string& text, const std::string& source) {
  InputScript s;
  std::istringstream lines(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(lines, line)) {
    ++lineNo;
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string timeText, action;
    if (!(in >> timeText)) continue;
    auto fail = [&](const std::string& what) {
      throw std::invalid_argument(source + ":" + std::to_string(lineNo) + ": " + what);
    };
    double t = 0;
    try {
      size_t used = 0;
      t = std::stod(timeText, &used);
      if (used != timeText.size() || t < 0) throw std::invalid_argument("");
    } catch (...) {
      fail("expected a time in seconds first, got \"" + timeText + "\"");
    }
    if (!(in >> action)) fail("a time needs an action after it");
    int frame = int(std::lround(t * 60));
    auto numbers = [&](int n) {
      std::vector<float> v(static_cast<size_t>(n), 0.f);
      for (auto& x : v)
        if (!(in >> x)) fail(action + " needs " + std::to_string(n) + " numbers");
      return v;
    };
    auto word = [&] {
      std::string w;
      if (!(in >> w)) fail(action + " needs a key name");
      return w;
    };
    if (action == "tap") {
      auto v = numbers(2);
      s.tap(frame, {v[0], v[1]});
    } else if (action == "swipe") {
      auto v = numbers(5);
      s.drag(frame, {v[0], v[1]}, {v[2], v[3]}, int(v[4]));
    } else if (action == "press") {
      auto v = numbers(2);
      s.press(frame, {v[0], v[1]});
    } else if (action == "move") {
      auto v = numbers(2);
      s.move(frame, {v[0], v[1]});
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
      auto v = numbers(3);
      s.tilt(frame, {v[0], v[1], v[2]});
    } else if (action == "screen") {
      auto v = numbers(2);
      if (v[0] < 1 || v[1] < 1) fail("a screen size is positive");
      s.add(frame, {Action::Screen, {v[0], v[1], 0}, {}});
    } else {
      fail("unknown action \"" + action + "\" (expected tap, swipe, press, move, release, key, keydown, keyup, tilt, screen)");
    }
    std::string extra;
    if (in >> extra) fail("unexpected \"" + extra + "\" after " + action);
  }
  return s;
}

}  // namespace gm
