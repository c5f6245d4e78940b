// Runs a program as a child process, its standard output and error captured
// together: how the desktop tests start `glenmarrow` as a player would.
#pragma once
#include <string>
#include <vector>

namespace gm::testing {

struct ChildResult {
  int exitCode = -1;   // 128 + the signal when it was killed; -1 when it did not start
  std::string output;  // standard output and error together
};

ChildResult runChild(const std::vector<std::string>& args, const std::vector<std::string>& env);

// This process's environment without the variables starting with any of the prefixes.
std::vector<std::string> environmentWithout(const std::vector<std::string>& prefixes);

}  // namespace gm::testing
