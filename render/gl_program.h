// A linked GL program with its uniform locations looked up once. Shared by
// the scene renderer and the widget pass.
#pragma once
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/gl_api.h"
#include "render/shaders.h"

namespace gm {

class ProgramCache;

// A built-in program the driver would not compile or link.
struct ProgramError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Program {
  GLuint id = 0;
  std::unordered_map<std::string, GLint> uniforms;

  // Throws ProgramError when a stage does not compile or the program does
  // not link. With a cache, a program linked at an earlier start is
  // taken from it, and one compiled now is kept in it.
  void build(const ShaderProgramSource& src, ShaderDialect dialect, std::initializer_list<const char*> names,
             ProgramCache* cache = nullptr);
  GLint operator[](const char* name) const {
    auto it = uniforms.find(name);
    return it == uniforms.end() ? -1 : it->second;
  }
  void release();
};

// A program linked the first time it is asked for, so a start links only
// what its first frame draws and the rest can follow one a frame (on a
// software rasteriser each costs a few milliseconds).
class LazyProgram {
 public:
  LazyProgram(const ShaderProgramSource& source, ShaderDialect dialect, std::initializer_list<const char*> uniforms,
              ProgramCache* cache = nullptr)
      : source_(&source), dialect_(dialect), uniforms_(uniforms), cache_(cache) {}
  // Builds it if it is not yet; throws ProgramError as Program::build.
  const Program& get() {
    if (!program_.id) build();
    return program_;
  }
  bool built() const { return program_.id != 0; }
  void release() { program_.release(); }

 private:
  void build();
  const ShaderProgramSource* source_;
  ShaderDialect dialect_;
  std::vector<const char*> uniforms_;
  ProgramCache* cache_;
  Program program_;
};

}  // namespace gm
