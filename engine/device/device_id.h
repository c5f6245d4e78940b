// The device identifier: a salted SHA-256 of facts that identify the machine
// (its machine id, say), so the id is stable per machine and the facts
// themselves never leave it.
#pragma once
#include <string>
#include <string_view>

namespace gm {

// 32 lower-case hex digits. Whitespace around the facts is ignored, so a
// machine-id file read with or without its newline gives the same id.
std::string deviceIdFromMachineFacts(std::string_view facts);

}  // namespace gm
