// A private X display for the window tests and the desktop benchmark: an Xvfb
// server started on first use on a display number it picks itself
// (-displayfd, so parallel test processes never collide) and stopped when
// the process exits. The developer's own $DISPLAY is never used, so tests
// open no windows on a desktop. Without Xvfb, available() is false and
// why() says so; tests then skip.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace gm::testing {

class XvfbDisplay {
 public:
  static XvfbDisplay& shared() {
    static XvfbDisplay display;
    return display;
  }

  bool available() const { return !name_.empty(); }
  const std::string& name() const { return name_; }  // ":N"
  const std::string& why() const { return why_; }

  // Points this process's SDL at the display (before SDL opens video).
  void useInThisProcess() const {
    setenv("DISPLAY", name_.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
  }

  ~XvfbDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }

 private:
  XvfbDisplay() { start(); }

  static std::string findXvfb() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
      std::string p = std::string(dir) + "/Xvfb";
      if (access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
  }

  void start() {
    std::string xvfb = findXvfb();
    if (xvfb.empty()) {
      why_ = "Xvfb is not installed (Debian package xvfb; ./x test installs it)";
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      why_ = "no pipe for Xvfb";
      return;
    }
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args{xvfb, "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      // The server goes with this process, even when a test crashes.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);  // Xvfb's chatter (keymap warnings) is not the test's output
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      why_ = "Xvfb could not be started";
      return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Xvfb writes its display number once it accepts connections.
    while (number.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0) {
      char buf[32];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      why_ = "Xvfb did not report a display";
      return;
    }
    name_ = ':';
    name_.append(number, 0, number.find('\n'));
  }

  pid_t pid_ = -1;
  std::string name_;
  std::string why_;
};

}  // namespace gm::testing

#define GM_REQUIRE_XVFB()                                                                   \
  do {                                                                                      \
    if (!::gm::testing::XvfbDisplay::shared().available())                                 \
      GTEST_SKIP() << "no X display for window tests: " << ::gm::testing::XvfbDisplay::shared().why(); \
  } while (0)
