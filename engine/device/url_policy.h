// Which addresses the game may hand to the system's opener. Only web pages
// and mail addresses: a file:, javascript: or custom-scheme address, or text
// that could pass for a command-line option, is refused before any program runs.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace gm {

inline constexpr std::size_t kMaxUrlLength = 4096;

struct UrlVerdict {
  bool allowed = false;
  std::string reason;  // why it was refused; empty when allowed
};

// Allowed: "http://host...", "https://host..." and "mailto:someone...", the scheme
// in any case, at most kMaxUrlLength bytes, no spaces or control characters.
UrlVerdict checkUrlToOpen(std::string_view url);

// The address as a log line may show it: control characters escaped, long ones cut.
std::string printableUrl(std::string_view url);

}  // namespace gm
