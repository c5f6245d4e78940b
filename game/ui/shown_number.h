// A number the HUD shows in a text and sets on every step (score, currency).
// The text is made again only when the number changed or something else
// wrote the text since, so a steady number costs a compare, not a format.
#pragma once
#include <charconv>
#include <cstdint>
#include <string_view>

namespace gm {

class ShownNumber {
 public:
  // `Text` is a text mesh or a widget label: setText() and a version() that
  // changes with every change of the text.
  template <class Text>
  void show(Text& text, int value) {
    if (text_ == &text && value_ == value && version_ == text.version()) return;
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    text.setText(std::string_view(digits, size_t(end - digits)));
    text_ = &text;
    value_ = value;
    version_ = text.version();
  }

 private:
  const void* text_ = nullptr;
  int value_ = 0;
  uint64_t version_ = 0;
};

}  // namespace gm
