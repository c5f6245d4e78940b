// The mipmap levels of a texture, made on the CPU. Drivers that rasterise in
// software make mipmaps by drawing (glGenerateMipmap on Mesa's llvmpipe
// compiles shaders for it: about 100 ms at start-up for the first texture),
// while a box filter over our small recipe textures costs microseconds.
#pragma once
#include <vector>

#include "render/texture_recipes.h"

namespace gm {

// The levels below `base`, largest first, down to 1 x 1: each half the size of
// the one above (at least 1) and each texel the average of the 2 x 2 texels it
// covers, taken as glGenerateMipmap's filter takes it (each row's pair, then
// the two rows, every step rounded up), so the picture does not change. An odd row or
// column of a level is dropped from the one below, as GL does for sizes that
// are not powers of two.
std::vector<TextureImage> mipChain(const TextureImage& base);

}  // namespace gm
