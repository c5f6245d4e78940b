// The game log: every line goes to the current sink (stderr by default) and
// is kept in a bounded in-memory tail that tests and the headless front end read.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace gm {

enum class LogLevel { Info, Warning, Error };

class Log {
 public:
  static void info(std::string_view line) { write(LogLevel::Info, line); }
  static void warning(std::string_view line) { write(LogLevel::Warning, line); }
  static void error(std::string_view line) { write(LogLevel::Error, line); }
  static void write(LogLevel level, std::string_view line);

  // The sink receives every line; null restores the default (stderr).
  static void setSink(std::function<void(LogLevel, std::string_view)> sink);
  static void setEcho(bool echo);  // default sink on or off
  static const std::deque<std::string>& lines();
  static void clear();
  static bool contains(std::string_view fragment);
};

}  // namespace gm
