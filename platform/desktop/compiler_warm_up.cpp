#include "platform/desktop/compiler_warm_up.h"

#include <string>

#include "platform/native/background_thread.h"
#include "render/gl_api.h"
#include "render/shaders.h"

namespace gm {

using namespace gl;

namespace {

void compileAndForget(ShaderStage stage, const char* body) {
  const std::string text = composeShader(ShaderDialect::Gl330Core, stage, body);
  GLuint s = glCreateShader(stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  const char* p = text.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);  // waits for the compile where the driver defers it
  glDeleteShader(s);
}

}  // namespace

CompilerWarmUp::CompilerWarmUp(SDL_Window* window) : window_(window) {
  // SDL has Xlib take its locks (XInitThreads), so a second thread may make
  // and bind a context of its own. The attributes are the window's, set
  // before it opened; none asks for sharing.
  thread_ = std::thread([this] {
    markAsBackgroundWork();
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) return;  // the first frame pays as before
    // The stages a first frame may compile; which one comes first does not matter.
    for (const ShaderProgramSource* p : {&kPlainMeshProgram, &kMeshProgram, &kTextProgram, &kOverlayProgram}) {
      compileAndForget(ShaderStage::Vertex, p->vertex);
      compileAndForget(ShaderStage::Fragment, p->fragment);
    }
    SDL_GL_MakeCurrent(window_, nullptr);
  });
}

CompilerWarmUp::~CompilerWarmUp() {
  thread_.join();
  // Released by the helper, so current nowhere.
  if (context_) SDL_GL_DeleteContext(context_);
}

}  // namespace gm
