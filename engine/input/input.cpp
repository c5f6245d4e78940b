/*
 * Turns pointer and key events into held state, which lasts until release, and went-down and
 * went-up marks, which last until the next clearing. A press and release fed in the same frame
 * leave both marks set and nothing held.
 */
#include "engine/input/input.h"

#include <algorithm>

namespace gm {

void Input::beginFrame() {
  wentDown_ = wentUp_ = false;
  downThisFrame_.clear();
  upThisFrame_.clear();
}

void Input::withhold() {
  wentDown_ = wentUp_ = held_ = false;
  heldKeys_.clear();
  downThisFrame_.clear();
  upThisFrame_.clear();
}

void Input::takeFrameEvents() {
  wentDown_ = wentUp_ = false;
  downThisFrame_.clear();
  upThisFrame_.clear();
}

void Input::pointerDown(Vec2 p) {
  wentDown_ = true;
  held_ = true;
  position_ = p;
}

void Input::pointerMove(Vec2 p) {
  if (held_) position_ = p;
}

void Input::pointerUp(Vec2 p) {
  // A release without a press is dropped, as happens when withhold() ended the press first.
  if (!held_) return;
  wentUp_ = true;
  held_ = false;
  position_ = p;
}

bool Input::has(const std::vector<std::string>& v, std::string_view k) {
  return std::find(v.begin(), v.end(), k) != v.end();
}

void Input::keyDown(std::string_view k) {
  if (has(heldKeys_, k)) return;  // auto-repeat is not a new press
  heldKeys_.emplace_back(k);
  downThisFrame_.emplace_back(k);
}

void Input::keyUp(std::string_view k) {
  auto it = std::find(heldKeys_.begin(), heldKeys_.end(), k);
  if (it == heldKeys_.end()) return;
  heldKeys_.erase(it);
  upThisFrame_.emplace_back(k);
}

void Input::setScreen(int w, int h) {
  // Sizes stay at least 1, so dividing by them is defined.
  width_ = w > 0 ? w : 1;
  height_ = h > 0 ? h : 1;
}

}  // namespace gm
