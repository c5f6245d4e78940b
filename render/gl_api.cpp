/*
 * Expands the function list twice on the desktop, first into null pointers and then into lookups
 * by name. Nothing in gm::gl may be called before loadFunctions() has filled them, since a call
 * would go through null.
 */
#include "render/gl_api.h"

namespace gm::gl {

#ifdef __EMSCRIPTEN__

std::string loadFunctions(ProcLoader) { return {}; }

#else

#define GM_GL_DEFINE(type, name) type name = nullptr;
GM_GL_FUNCTIONS(GM_GL_DEFINE)
#undef GM_GL_DEFINE

std::string loadFunctions(ProcLoader loader) {
  std::string missing;
// A failed lookup does not stop the loop, so one message lists every gap, such as "glFinish,
// glUniform1i".
#define GM_GL_LOAD(type, name)                                \
  name = reinterpret_cast<type>(loader(#name));               \
  if (!name) missing += (missing.empty() ? "" : ", ") + std::string(#name);
  GM_GL_FUNCTIONS(GM_GL_LOAD)
#undef GM_GL_LOAD
  return missing;
}

#endif

}  // namespace gm::gl
