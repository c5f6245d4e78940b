// The one form of a set-up error in a game component: which script, on which
// object, and what is wrong.
#pragma once
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/object.h"

namespace gm {

inline void logComponentError(const Component& c, std::string_view what) {
  std::string line(c.typeName());
  line += " on \"";
  line += c.gameObject().path();
  line += "\": ";
  line += what;
  Log::error(line);
}

}  // namespace gm
