/*
 * Formats the system clock as UTC text in whole seconds, so calls within one second return equal
 * strings.
 */
#include "engine/store/utc_stamp.h"

#include <ctime>

namespace gm {

std::string utcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &parts);
  return buffer;
}

}  // namespace gm
