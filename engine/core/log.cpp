/*
 * Records each line in a bounded queue and passes it on to the sink or, without one, to stderr.
 * All state sits in one object behind one mutex, which write holds while the sink runs, so other
 * threads' lines wait until it returns.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <mutex>

namespace gm {

namespace {
constexpr size_t kKeptLines = 4096;
// Lines may come from a start-up worker while the game thread logs too.
// Recursive, as a sink may log.
struct LogState {
  std::recursive_mutex mutex;
  std::deque<std::string> lines;
  std::function<void(LogLevel, std::string_view)> sink;
  bool echo = true;
};
// Built on first use, so logging works even during static initialisation.
LogState& state() {
  static LogState s;
  return s;
}
}  // namespace

void Log::write(LogLevel level, std::string_view line) {
  auto& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  // Stored before the sink is called, so a sink that searches the log finds this line.
  s.lines.emplace_back(line);
  if (s.lines.size() > kKeptLines) s.lines.pop_front();
  if (s.sink) {
    s.sink(level, line);
  } else if (s.echo) {
    const char* tag = level == LogLevel::Error ? "error: " : (level == LogLevel::Warning ? "warning: " : "");
    // The explicit length is needed because a string_view may lack a terminator.
    std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(line.size()), line.data());
  }
}

void Log::setSink(std::function<void(LogLevel, std::string_view)> sink) {
  std::lock_guard<std::recursive_mutex> lock(state().mutex);
  state().sink = std::move(sink);
}
void Log::setEcho(bool echo) {
  std::lock_guard<std::recursive_mutex> lock(state().mutex);
  state().echo = echo;
}
const std::deque<std::string>& Log::lines() { return state().lines; }
void Log::clear() {
  std::lock_guard<std::recursive_mutex> lock(state().mutex);
  state().lines.clear();
}
bool Log::contains(std::string_view fragment) {
  std::lock_guard<std::recursive_mutex> lock(state().mutex);
  // Searches just the kept tail; dropped or cleared lines aren't found.
  for (auto& l : state().lines)
    if (l.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace gm
