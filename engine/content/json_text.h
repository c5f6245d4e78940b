// Parsing JSON text that comes from outside the program (content files,
// settings, sound recipes, animations). On top of the json reader's own syntax
// check it refuses nesting deeper than kMaxJsonDepth (every reader that walks
// the values recurses, so a deep file would overflow the stack) and numbers
// beyond the range of a double, each with the file, line and column.
#pragma once
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace gm {

// Far deeper than any content we write (scenes nest objects about ten deep).
constexpr int kMaxJsonDepth = 200;

// Throws ContentError "<label>: ..." naming the place of the fault.
nlohmann::json parseJsonText(std::string_view text, std::string_view label, bool allowComments = true);

}  // namespace gm
