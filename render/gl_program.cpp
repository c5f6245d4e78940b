/*
 * Turns shader sources into a linked program, either from the cache's stored binary or by
 * compiling both stages and linking them. Uniform locations are looked up after either path,
 * because they belong to the linked program. A failed build leaves id at 0, so LazyProgram::get()
 * tries again on its next call.
 */
#include "render/gl_program.h"

#include <stdexcept>

#include "render/gl_program_cache.h"

namespace gm {

using namespace gl;

namespace {

// Returns a shader the caller must delete; on failure it deletes the shader itself and throws with
// the driver's log.
GLuint compileStage(const ShaderProgramSource& src, ShaderDialect dialect, ShaderStage stage, const std::string& text) {
  GLuint s = glCreateShader(stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  const char* p = text.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    glDeleteShader(s);
    throw ProgramError(std::string("the ") + src.name + (stage == ShaderStage::Vertex ? " vertex" : " fragment") +
                             " shader (" + std::string(shaderPrefix(dialect, stage).substr(0, 17)) +
                             ") does not compile: " + log);
  }
  return s;
}

}  // namespace

void Program::build(const ShaderProgramSource& src, ShaderDialect dialect, std::initializer_list<const char*> names,
                    ProgramCache* cache) {
  const std::string vertex = composeShader(dialect, ShaderStage::Vertex, src.vertex);
  const std::string fragment = composeShader(dialect, ShaderStage::Fragment, src.fragment);
  // The cache is keyed by the composed texts, so a change in dialect or prefix misses as an edited
  // shader does.
  id = cache ? cache->load(vertex, fragment) : 0;
  if (id) {
    for (const char* n : names) uniforms[n] = glGetUniformLocation(id, n);
    return;
  }
  GLuint vs = compileStage(src, dialect, ShaderStage::Vertex, vertex);
  GLuint fs = 0;
  try {
    fs = compileStage(src, dialect, ShaderStage::Fragment, fragment);
  } catch (...) {
    // The vertex shader has no owner object, so it is freed by hand before the error goes on.
    glDeleteShader(vs);
    throw;
  }
  id = glCreateProgram();
  // The hint takes effect at the next link, so it has to come before glLinkProgram.
  if (cache) cache->markRetrievable(id);
  glAttachShader(id, vs);
  glAttachShader(id, fs);
  glLinkProgram(id);
  // An attached shader is only flagged here; GL frees it along with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(id, sizeof log, nullptr, log);
    glDeleteProgram(id);
    id = 0;
    throw ProgramError(std::string("the ") + src.name + " program does not link: " + log);
  }
  if (cache) cache->store(vertex, fragment, id);
  for (const char* n : names) uniforms[n] = glGetUniformLocation(id, n);
}

void LazyProgram::build() {
  program_.build(*source_, dialect_, {}, cache_);
  // An initializer_list cannot be made from the stored vector, so build() gets an empty list and
  // the names are looked up here.
  for (const char* n : uniforms_) program_.uniforms[n] = glGetUniformLocation(program_.id, n);
}

// The old uniform locations stay in the map until a later build overwrites them.
void Program::release() {
  if (id) glDeleteProgram(id);
  id = 0;
}

}  // namespace gm
