#include "engine/device/device_id.h"

#include "engine/device/sha256.h"

namespace gm {

namespace {
// Ours alone, so the same machine id gives a different value here than in
// any other program that hashes it.
constexpr std::string_view kSalt = "glenmarrow-dash/device-id/1\n";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}
}  // namespace

std::string deviceIdFromMachineFacts(std::string_view facts) {
  Sha256 hash;
  hash.update(kSalt);
  hash.update(trimmed(facts));
  // Half the digest is plenty to tell devices apart and keeps the id short.
  return toHex(hash.finish()).substr(0, 32);
}

}  // namespace gm
