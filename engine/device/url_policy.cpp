/*
 * Decides whether an address may be opened, stopping at the first test that fails and giving its
 * reason. The tests go from the raw bytes to the scheme and then to what follows it, so the later
 * ones can count on a non-empty text without spaces or control characters.
 */
#include "engine/device/url_policy.h"

#include <cstdio>

namespace gm {

namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

UrlVerdict refused(std::string reason) { return UrlVerdict{false, std::move(reason)}; }

}  // namespace

UrlVerdict checkUrlToOpen(std::string_view url) {
  // Comes first because front() below needs at least one byte.
  if (url.empty()) return refused("the address is empty");
  if (url.size() > kMaxUrlLength)
    return refused("the address is longer than " + std::to_string(kMaxUrlLength) + " bytes");
  // The opener gets the address as one argument; one that starts with '-' could still be read as an option.
  if (url.front() == '-') return refused("the address starts with '-'");
  for (std::size_t i = 0; i < url.size(); ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and count as control
    // characters.
    const auto c = static_cast<unsigned char>(url[i]);
    if (c < 0x20 || c == 0x7f) return refused("control character at byte " + std::to_string(i));
    if (c == ' ') return refused("unencoded space at byte " + std::to_string(i));
  }

  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return refused("the address has no scheme");
  const std::string scheme = lowered(url.substr(0, colon));
  const std::string_view rest = url.substr(colon + 1);

  if (scheme == "http" || scheme == "https") {
    if (rest.substr(0, 2) != "//") return refused("a web address needs '//' after '" + scheme + ":'");
    const std::string_view authority = rest.substr(2);
    if (authority.empty() || authority.front() == '/' || authority.front() == '?' || authority.front() == '#')
      return refused("the web address has no host");
    return UrlVerdict{true, {}};
  }
  if (scheme == "mailto") {
    if (rest.empty()) return refused("the mail address is empty");
    return UrlVerdict{true, {}};
  }
  return refused("scheme '" + printableUrl(scheme) + "' is not opened (only http, https and mailto are)");
}

std::string printableUrl(std::string_view url) {
  // Counts bytes of the input; an escaped byte takes four characters in the output.
  constexpr std::size_t kShown = 200;
  std::string out;
  for (std::size_t i = 0; i < url.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    // The backslash is escaped too, as \x5c, so a typed "\x0a" cannot be mistaken for an escaped
    // newline.
    if (c < 0x20 || c == 0x7f || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (url.size() > kShown) out += "...";
  return out;
}

}  // namespace gm
