// The OpenGL functions the renderer uses, reached as gm::gl::glXxx.
//
// On the desktop they are function pointers filled from the window system's
// loader (SDL_GL_GetProcAddress), so nothing links against libGL and a missing
// driver is an error message rather than a failed start. On the web (WebGL2 via
// Emscripten) they are the GLES 3 functions themselves. The list is kept to the
// common subset of GL 3.3 core and GLES 3.0, so one renderer serves both.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <GL/glcorearb.h>
#endif

#include <string>

namespace gm::gl {

// Each X(type, name) entry pairs a pointer type from glcorearb.h with a GL name, and whoever
// expands the list supplies X. The glEnable entry becomes an extern PFNGLENABLEPROC under
// GM_GL_DECLARE, its null definition under GM_GL_DEFINE and a lookup of the string "glEnable"
// under GM_GL_LOAD, so one new line here reaches them all. A listed function is required, as
// loadFunctions() reports it when the loader returns null; optional ones are loaded apart, as
// ProgramCache does. Each line but the last needs its trailing backslash, and a // comment inside
// would swallow the lines after it.
#define GM_GL_FUNCTIONS(X)                                                          \
  X(PFNGLGETSTRINGPROC, glGetString)                                                \
  X(PFNGLGETERRORPROC, glGetError)                                                  \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                            \
  X(PFNGLENABLEPROC, glEnable)                                                      \
  X(PFNGLDISABLEPROC, glDisable)                                                    \
  X(PFNGLVIEWPORTPROC, glViewport)                                                  \
  X(PFNGLSCISSORPROC, glScissor)                                                    \
  X(PFNGLCLEARCOLORPROC, glClearColor)                                              \
  X(PFNGLCLEARPROC, glClear)                                                        \
  X(PFNGLDEPTHMASKPROC, glDepthMask)                                                \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                                \
  X(PFNGLCOLORMASKPROC, glColorMask)                                                \
  X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                                \
  X(PFNGLCULLFACEPROC, glCullFace)                                                  \
  X(PFNGLFRONTFACEPROC, glFrontFace)                                                \
  X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                                        \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                            \
  X(PFNGLREADPIXELSPROC, glReadPixels)                                              \
  X(PFNGLFINISHPROC, glFinish)                                                      \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                              \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                        \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                              \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                              \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                    \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                              \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                    \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                    \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                            \
  X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                          \
  X(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced)                        \
  X(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor)                            \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                              \
  X(PFNGLGENTEXTURESPROC, glGenTextures)                                            \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                      \
  X(PFNGLBINDTEXTUREPROC, glBindTexture)                                            \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                        \
  X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                              \
  X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                        \
  X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                                      \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                          \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                                          \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                                          \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                                        \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                            \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                  \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                        \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                        \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                                          \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                              \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                            \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                          \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                              \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                              \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                                \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                                                \
  X(PFNGLUNIFORM2FPROC, glUniform2f)                                                \
  X(PFNGLUNIFORM3FPROC, glUniform3f)                                                \
  X(PFNGLUNIFORM4FPROC, glUniform4f)                                                \
  X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                                  \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)

#ifdef __EMSCRIPTEN__
// The type is dropped here, so the PFNGL names in the list need not exist in the web headers; an
// unused macro argument is never compiled. The using-declaration makes gm::gl::glEnable another
// name for the global ::glEnable instead of a new object, so callers can write gl::glEnable, or
// plain glEnable after "using namespace gl", in both builds. Unqualified lookup that meets both
// names finds the same function and is not ambiguous.
#define GM_GL_USE(type, name) using ::name;
// This expansion makes no storage and needs no loading, which is why the web loadFunctions()
// ignores its loader and returns an empty string. It also checks the list at compile time: a name
// that GLES3/gl3.h does not declare, such as the desktop's glPolygonMode, stops the web build
// here. The desktop build finds a gap only at run time, when the loader returns null for the name.
// A function added to the list must therefore exist in both APIs with the same parameters, or
// calls that compile on one side fail on the other.
GM_GL_FUNCTIONS(GM_GL_USE)
#undef GM_GL_USE
#else
#define GM_GL_DECLARE(type, name) extern type name;
GM_GL_FUNCTIONS(GM_GL_DECLARE)
#undef GM_GL_DECLARE
#endif

// Finds a function by name; the window system provides it.
using ProcLoader = void* (*)(const char* name);

// Fills every function; returns the names of those the driver lacks (empty on
// success). On the web there is nothing to load.
std::string loadFunctions(ProcLoader loader);

}  // namespace gm::gl
