/*
 * Turns text into a JSON value in two stages. parseJsonText first runs a Scanner over the raw text
 * to count open brackets, and only text within the depth limit reaches the library's parser. If
 * the parser then rejects a number as out of range, a second run of the same Scanner finds it, and
 * its offset becomes a line and column.
 */
#include "engine/content/json_text.h"

#include <cmath>
#include <cstdlib>

#include "engine/content/content_error.h"

namespace gm {

namespace {

// Walks the text as the json reader would see it, outside strings and
// comments. Only used to find the place of a fault, plus the depth check,
// which is one cheap pass.
class Scanner {
 public:
  Scanner(std::string_view text, bool comments) : text_(text), comments_(comments) {}

  // Calls visit(kind, offset) for '[' '{' ']' '}' and number starts.
  template <class Visit>
  void run(Visit&& visit) {
    // No grammar is checked here: malformed text just moves the walk along, and the parser judges
    // it later. A visitor that returns false ends the walk.
    size_t i = 0;
    const size_t n = text_.size();
    while (i < n) {
      char c = text_[i];
      if (c == '"') {
        // A backslash takes the next character with it, so an escaped quote doesn't end the string
        // and expose its brackets to the count. An unterminated string leaves i at or past n,
        // which ends the outer loop.
        for (++i; i < n && text_[i] != '"'; ++i)
          if (text_[i] == '\\') ++i;
        ++i;
      } else if (comments_ && c == '/' && i + 1 < n && text_[i + 1] == '/') {
        while (i < n && text_[i] != '\n') ++i;
      } else if (comments_ && c == '/' && i + 1 < n && text_[i + 1] == '*') {
        size_t end = text_.find("*/", i + 2);
        i = end == std::string_view::npos ? n : end + 2;
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        size_t start = i;
        while (i < n && (std::isdigit(static_cast<unsigned char>(text_[i])) || text_[i] == '-' || text_[i] == '+' ||
                         text_[i] == '.' || text_[i] == 'e' || text_[i] == 'E'))
          ++i;
        if (!visit('0', start, i)) return;
      } else {
        if ((c == '[' || c == '{' || c == ']' || c == '}') && !visit(c, i, i + 1)) return;
        ++i;
      }
    }
  }

  // Lines and columns start at 1, and columns count bytes.
  std::string place(size_t offset) const {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
  }

 private:
  std::string_view text_;
  bool comments_;
};

std::string excerpt(std::string_view text, size_t from, size_t to) {
  constexpr size_t kShown = 40;
  std::string s(text.substr(from, std::min(to - from, kShown)));
  return to - from > kShown ? s + "..." : s;
}

}  // namespace

nlohmann::json parseJsonText(std::string_view text, std::string_view label, bool allowComments) {
  Scanner scan(text, allowComments);
  int depth = 0;
  size_t tooDeepAt = std::string_view::npos;
  scan.run([&](char kind, size_t at, size_t) {
    if (kind == '[' || kind == '{') {
      // With the limit at 200, the 201st bracket open at once stops the scan.
      if (++depth > kMaxJsonDepth) {
        tooDeepAt = at;
        return false;
      }
    } else if (kind == ']' || kind == '}') {
      --depth;
    }
    return true;
  });
  if (tooDeepAt != std::string_view::npos)
    throw ContentError(std::string(label) + ": " + scan.place(tooDeepAt) + ": lists and objects nest more than " +
                       std::to_string(kMaxJsonDepth) + " deep");
  try {
    return nlohmann::json::parse(text, nullptr, true, allowComments);
  } catch (const nlohmann::json::parse_error& e) {
    // parse_error derives from the exception type caught below, so this handler must come first.
    throw ContentError(std::string(label) + ": not valid JSON: " + e.what());
  } catch (const nlohmann::json::exception& e) {
    // The reader's range error names the number but not where it is.
    std::string found;
    scan.run([&](char kind, size_t from, size_t to) {
      if (kind != '0') return true;
      std::string number(text.substr(from, to - from));
      // strtod returns infinity for a number too large, such as 1e999; finite numbers are passed
      // over.
      if (!std::isinf(std::strtod(number.c_str(), nullptr))) return true;
      found = scan.place(from) + ": the number " + excerpt(text, from, to) + " is beyond the range of a double";
      return false;
    });
    throw ContentError(std::string(label) + ": " + (found.empty() ? std::string("not valid JSON: ") + e.what() : found));
  }
}

}  // namespace gm
