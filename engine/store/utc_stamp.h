// The time now in UTC as "20261224T071500Z": what a damaged save set aside
// is named with, so set-aside copies sort by when they were made.
#pragma once
#include <string>

namespace gm {

std::string utcStamp();

}  // namespace gm
