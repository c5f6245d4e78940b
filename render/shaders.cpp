/*
 * Supplies the GLSL bodies of four draw programs and the code that turns a body into a compilable
 * source. The bodies carry no version line: composeShader puts the dialect's prefix from
 * shaderPrefix in front, so one text serves desktop and ES contexts. Each ShaderProgramSource
 * pairs a vertex body with the fragment body whose inputs match its outputs by name and type. The
 * attribute locations are written as literals here and must stay equal to the kAttrib constants of
 * the header.
 */
#include "render/shaders.h"

namespace gm {

namespace {

// iModel takes locations 4 to 7 and iNormalMatrix 8 to 10, since a matrix uses one slot per
// column. vDepth is the view-space z that fog is measured by, so uView and uViewProjection must
// come from the same camera.
constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
// Per instance: repeated meshes draw in one call.
layout(location = 4) in mat4 iModel;
layout(location = 8) in mat3 iNormalMatrix;
uniform mat4 uView;
uniform mat4 uViewProjection;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out float vDepth;
void main() {
  vec4 world = iModel * vec4(aPosition, 1.0);
  vNormal = iNormalMatrix * aNormal;
  vUv = aUv;
  vColor = aColor;
  vDepth = (uView * world).z;
  gl_Position = uViewProjection * world;
}
)";

// With uLit 0 the mix yields 1 and light drops out. Fog from 10 to 30 at depth 20 gives 0.5,
// halfway to the fog colour; the 0.0001 floor avoids a division by zero when start equals end.
// Neither light nor fog changes alpha.
constexpr const char* kMeshFragment = R"(
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in float vDepth;
uniform vec4 uColor;
uniform sampler2D uMainTex;
uniform vec3 uToLight;     // unit, towards the light
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform float uLit;        // 0: the material's colour as it is (interface, shadows)
uniform vec3 uFogColor;
uniform vec3 uFog;         // start, end, on (0 or 1)
out vec4 fragColor;
void main() {
  vec4 base = vColor * uColor * texture(uMainTex, vUv);
  float diffuse = max(dot(normalize(vNormal), uToLight), 0.0);
  // Saturated before fog, so fog blends from the colour the player would see.
  vec3 lit = min(base.rgb * mix(vec3(1.0), uAmbient + uLightColor * diffuse, uLit), vec3(1.0));
  float fog = uFog.z * clamp((vDepth - uFog.x) / max(uFog.y - uFog.x, 0.0001), 0.0, 1.0);
  fragColor = vec4(mix(lit, uFogColor, fog), base.a);
}
)";

// Untextured materials (nearly every mesh): the colour of a flat-shaded
// triangle is the same at its three corners, so it is lit once per vertex and
// only the fog, which varies with depth, is left for each pixel. The result
// is the mesh program's with a white texture, less work for every pixel.
constexpr const char* kPlainMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 3) in vec4 aColor;
layout(location = 4) in mat4 iModel;
layout(location = 8) in mat3 iNormalMatrix;
uniform mat4 uView;
uniform mat4 uViewProjection;
uniform vec4 uColor;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform float uLit;
out vec4 vLit;  // lit and saturated colour, alpha
out float vDepth;
void main() {
  vec4 world = iModel * vec4(aPosition, 1.0);
  vec4 base = aColor * uColor;
  float diffuse = max(dot(normalize(iNormalMatrix * aNormal), uToLight), 0.0);
  vLit = vec4(min(base.rgb * mix(vec3(1.0), uAmbient + uLightColor * diffuse, uLit), vec3(1.0)), base.a);
  vDepth = (uView * world).z;
  gl_Position = uViewProjection * world;
}
)";

// Keep this fog formula equal to the one in kMeshFragment, or textured and untextured meshes at
// the same depth would fade differently.
constexpr const char* kPlainMeshFragment = R"(
in vec4 vLit;
in float vDepth;
uniform vec3 uFogColor;
uniform vec3 uFog;
out vec4 fragColor;
void main() {
  float fog = uFog.z * clamp((vDepth - uFog.x) / max(uFog.y - uFog.x, 0.0001), 0.0, 1.0);
  fragColor = vec4(mix(vLit.rgb, uFogColor, fog), vLit.a);
}
)";

// The model matrix is a uniform here, not a per-instance attribute, so texts with different
// transforms need separate draws.
constexpr const char* kTextVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uView;
uniform mat4 uViewProjection;
out vec2 vUv;
out float vDepth;
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vUv = aUv;
  vDepth = (uView * world).z;
  gl_Position = uViewProjection * world;
}
)";

// The glyph outline lies where the sampled distance is 0.5. If d changes by 0.2 per pixel, w is
// 0.15 and coverage ramps from 0.35 to 0.65. The lower clamp keeps the two smoothstep edges apart,
// as equal edges are undefined. Coverage goes into alpha, so soft edges need blending.
constexpr const char* kTextFragment = R"(
in vec2 vUv;
in float vDepth;
uniform vec4 uColor;
uniform sampler2D uAtlas;
uniform vec3 uFogColor;
uniform vec3 uFog;
out vec4 fragColor;
void main() {
  float d = texture(uAtlas, vUv).r;
  // About one screen pixel of soft edge at any size.
  float w = clamp(fwidth(d) * 0.75, 0.002, 0.25);
  float coverage = smoothstep(0.5 - w, 0.5 + w, d);
  float fog = uFog.z * clamp((vDepth - uFog.x) / max(uFog.y - uFog.x, 0.0001), 0.0, 1.0);
  fragColor = vec4(mix(uColor.rgb, uFogColor, fog), uColor.a * coverage);
}
)";

// A uRect of (-1, -1, 2, 2) fills the viewport. Texture coordinate (0, 0) lands on uRect.xy, which
// is the lower-left corner when w and h are positive.
constexpr const char* kOverlayVertex = R"(
layout(location = 0) in vec2 aCorner;   // 0..1
uniform vec4 uRect;                      // x, y, w, h in clip space
out vec2 vUv;
void main() {
  vUv = aCorner;
  gl_Position = vec4(uRect.xy + aCorner * uRect.zw, 0.0, 1.0);
}
)";

constexpr const char* kOverlayFragment = R"(
in vec2 vUv;
uniform vec4 uColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  fragColor = uColor * texture(uTexture, vUv);
}
)";

}  // namespace

// The header's extern declarations give these constants external linkage; without that include,
// const would keep them local to this unit. Vertex and fragment have the same type, so swapping
// them would still compile here.
const ShaderProgramSource kMeshProgram{"mesh", kMeshVertex, kMeshFragment};
const ShaderProgramSource kPlainMeshProgram{"plain mesh", kPlainMeshVertex, kPlainMeshFragment};
const ShaderProgramSource kTextProgram{"text", kTextVertex, kTextFragment};
const ShaderProgramSource kOverlayProgram{"overlay", kOverlayVertex, kOverlayFragment};

// The views point at string literals and so stay valid for the whole run. The version directive
// must come before anything else in a shader.
std::string_view shaderPrefix(ShaderDialect dialect, ShaderStage stage) {
  if (dialect == ShaderDialect::Gl330Core) return "#version 330 core\n";
  // ES fragment shaders have no default float precision.
  return stage == ShaderStage::Fragment ? "#version 300 es\nprecision highp float;\nprecision mediump int;\n"
                                        : "#version 300 es\nprecision highp float;\n";
}

// The prefix is one to three lines long, depending on dialect and stage; restarting the count
// makes compiler messages refer to lines of the body.
std::string composeShader(ShaderDialect dialect, ShaderStage stage, std::string_view body) {
  std::string s(shaderPrefix(dialect, stage));
  s += "#line 1\n";
  s += body;
  return s;
}

}  // namespace gm
