// The renderer's GLSL, written once in the common subset of GLSL 3.30 core and
// GLSL ES 3.00 and given a small dialect prefix: "#version 330 core" on the
// desktop, "#version 300 es" with default precisions for WebGL2.
//
// Programs:
//   mesh     flat-shaded low-poly meshes: vertex colour x material colour x
//            main texture, one directional light plus ambient, linear fog
//   plain mesh  the same for untextured materials, lit per vertex
//   text     glyph quads sampled from a signed-distance atlas, with fog
//   overlay  screen-space rectangles, colour x texture
#pragma once
#include <string>
#include <string_view>

namespace gm {

enum class ShaderDialect { Gl330Core, Gles300 };
enum class ShaderStage { Vertex, Fragment };

struct ShaderProgramSource {
  const char* name;
  const char* vertex;
  const char* fragment;
};

extern const ShaderProgramSource kMeshProgram;
extern const ShaderProgramSource kPlainMeshProgram;
extern const ShaderProgramSource kTextProgram;
extern const ShaderProgramSource kOverlayProgram;

std::string_view shaderPrefix(ShaderDialect dialect, ShaderStage stage);
std::string composeShader(ShaderDialect dialect, ShaderStage stage, std::string_view body);

// Vertex attribute slots shared by the programs and the vertex layouts.
inline constexpr int kAttribPosition = 0;
inline constexpr int kAttribNormal = 1;
inline constexpr int kAttribUv = 2;
inline constexpr int kAttribColor = 3;
// Per instance of a mesh draw: the model matrix in slots 4-7 (one column
// each), the normal matrix in 8-10.
inline constexpr int kAttribInstanceModel = 4;
inline constexpr int kAttribInstanceNormal = 8;
inline constexpr int kInstanceFloats = 16 + 9;

}  // namespace gm
