/*
 * Spawns a program with both output streams pointed at one pipe. The pipe is read to its end
 * before the exit status is collected, so a talkative child cannot block on a full pipe. A second
 * function filters this process's environment into a list that runChild can take.
 */
#include "tests/desktop/child_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace gm::testing {

ChildResult runChild(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  ChildResult r;
  if (args.empty()) return r;
  std::vector<std::string> a = args, e = env;
  std::vector<char*> argv, envp;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // A pipe reports its end only once all write ends are closed, so the parent must drop its own or
  // the read loop would wait forever.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    r.output = "cannot start " + args[0];
    return r;
  }
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) r.output.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by SIGKILL, signal 9, yields 137.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

std::vector<std::string> environmentWithout(const std::vector<std::string>& prefixes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    bool dropped = false;
    // rfind with position 0 matches only at the start.
    for (const auto& p : prefixes) dropped = dropped || v.rfind(p, 0) == 0;
    if (!dropped) env.push_back(v);
  }
  return env;
}

}  // namespace gm::testing
