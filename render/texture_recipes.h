// Textures made from their names. The repository holds no image files: a
// material's texture name is a small recipe, and the same name always gives the
// same pixels (on every front end), so a costume or a pattern is just a string.
//
//   ""                         no texture (white)
//   "solid:#rrggbb[aa]"        one colour
//   "checker:#a:#b[:cells]"    a checkerboard, cells per side (default 8)
//   "stripes:#a:#b[:count]"    bands across v (default 8)
//   "gradient:#bottom:#top"    a blend along v
//   "noise:#a:#b[:seed]"       speckles of b on a (ground, grass, gravel)
//   "shadow", "shadow:blob"    a blob shadow: black, fading out from the centre
//   "Costume_<Scheme>"         a costume: "Prisoner", "Casual", or a colour word
//                              (red, orange, yellow, green, teal, cyan, blue,
//                              purple, pink, brown, black, white, grey)
//   any other name             a two-tone pattern whose colour comes from the
//                              name, so unknown names are visibly distinct
//
// Any name containing "shadow" (any case) is a shadow: its material is drawn
// alpha-blended over the ground without writing depth.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace gm {

struct TextureImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows from v = 0 upwards
  bool hasTransparency = false;
  uint32_t pixel(int x, int y) const;  // 0xRRGGBBAA
};

// A malformed recipe ("checker:#zz0000"); the message names the texture and the part.
class TextureRecipeError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Throws TextureRecipeError for a malformed recipe.
TextureImage generateTexture(std::string_view name);
// Whether a name makes one of the named recipes above (not the fallback pattern).
bool isKnownTextureRecipe(std::string_view name);
bool isShadowName(std::string_view name);

}  // namespace gm
