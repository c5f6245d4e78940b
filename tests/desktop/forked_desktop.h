// Runs a desktop start in a forked child, its standard error kept in a file:
// for tests of starts that must stop, and how, without taking the test
// process with them.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/log.h"
#include "platform/desktop/desktop_app.h"

namespace gm::testing {

struct ForkedEnding {
  bool exited = false;  // false when the child was killed by a signal
  int status = -1;      // what `play` returned, as the exit status keeps it (0-255)
  std::string errors;   // the child's standard error
};

// `play` runs in the child and returns its exit status; it may fold more
// than runDesktop's status into it.
template <typename Play>
ForkedEnding runForked(const std::filesystem::path& errorsFile, Play&& play) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDERR_FILENO);
    Log::setEcho(false);
    ::_exit(play());
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  ForkedEnding e;
  e.exited = WIFEXITED(raw);
  if (e.exited) e.status = WEXITSTATUS(raw);
  std::ifstream in(errorsFile);
  e.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return e;
}

}  // namespace gm::testing
