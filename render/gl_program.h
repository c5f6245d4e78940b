// A linked GL program with its uniform locations looked up once. Shared by
// the scene renderer and the widget pass.
#pragma once
#include <initializer_list>
#include <string>
#include <unordered_map>

#include "render/gl_api.h"
#include "render/shaders.h"

namespace gm {

class ProgramCache;

struct Program {
  GLuint id = 0;
  std::unordered_map<std::string, GLint> uniforms;

  // Throws std::runtime_error when a stage does not compile or the program
  // does not link. With a cache, a program linked at an earlier start is
  // taken from it, and one compiled now is kept in it.
  void build(const ShaderProgramSource& src, ShaderDialect dialect, std::initializer_list<const char*> names,
             ProgramCache* cache = nullptr);
  GLint operator[](const char* name) const {
    auto it = uniforms.find(name);
    return it == uniforms.end() ? -1 : it->second;
  }
  void release();
};

}  // namespace gm
