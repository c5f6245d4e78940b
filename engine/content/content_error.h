// The one error type for bad content: every loader throws it with a message that
// names the file, the JSON path and what was expected, so a content author can fix
// the data without reading the loader.
#pragma once
#include <stdexcept>

namespace gm {

struct ContentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace gm
