/*
 * Turns a browser key event into a key name by trying the typed character first, then the digit
 * row, the function keys and a table of physical codes, so the first match wins. A second test
 * works on the resulting name and the modifiers to say whether the browser should act too. The
 * name is empty when nothing matches.
 */
#include "platform/web/web_key_names.h"

#include <array>
#include <utility>

namespace gm {

namespace {
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kDigits = "0123456789";
constexpr std::array<std::string_view, 12> kFunctions = {"f1", "f2", "f3", "f4", "f5", "f6",
                                                         "f7", "f8", "f9", "f10", "f11", "f12"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kByCode = {{
    {"ArrowLeft", "left"}, {"ArrowRight", "right"}, {"ArrowUp", "up"}, {"ArrowDown", "down"},
    {"Space", "space"}, {"Escape", "escape"}, {"Enter", "return"}, {"NumpadEnter", "enter"},
    {"Backspace", "backspace"}, {"Delete", "delete"}, {"Tab", "tab"}, {"Comma", "comma"},
    {"Period", "period"}, {"Minus", "minus"}, {"Equal", "equals"}, {"ShiftLeft", "left shift"},
    {"ShiftRight", "right shift"}, {"ControlLeft", "left ctrl"}, {"ControlRight", "right ctrl"},
    {"AltLeft", "left alt"}, {"AltRight", "right alt"}, {"BrowserBack", "escape"},
}};

// Returns a one-character view into the set itself, not into the argument, so the name outlives
// the event's strings.
std::string_view single(std::string_view set, char c) {
  auto i = set.find(c);
  return i == std::string_view::npos ? std::string_view{} : set.substr(i, 1);
}
}  // namespace

std::string_view webKeyName(std::string_view key, std::string_view code) {
  if (key.size() == 1) {
    char c = key[0];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (auto name = single(kLetters, c); !name.empty()) return name;
    if (auto name = single(kDigits, c); !name.empty()) return name;
  }
  // A shifted digit types a symbol; the key is still the digit.
  if (code.size() == 6 && code.substr(0, 5) == "Digit") return single(kDigits, code[5]);
  // Compares what follows the F, so "F11" matches "f11" by its "11".
  if (code.size() >= 2 && code[0] == 'F') {
    for (size_t i = 0; i < kFunctions.size(); ++i)
      if (code.substr(1) == kFunctions[i].substr(1)) return kFunctions[i];
  }
  // Codes such as KeyW are not in the table, so a letter key that types some other character gets
  // no name.
  for (const auto& [c, name] : kByCode)
    if (code == c) return name;
  // Android's back key reaches a page as "GoBack" with no code.
  if (key == "GoBack" || key == "BrowserBack") return "escape";
  return {};
}

bool webKeyLeftToBrowser(std::string_view name, bool ctrl, bool alt, bool meta) {
  if (ctrl || alt || meta) return true;
  // The length test keeps the plain letter "f" for the game, while "f1" to "f12" pass.
  return name.size() >= 2 && name[0] == 'f' && name[1] >= '1' && name[1] <= '9';
}

}  // namespace gm
