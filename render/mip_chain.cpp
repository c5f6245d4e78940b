#include "render/mip_chain.h"

#include <algorithm>
#include <cstddef>

namespace gm {

namespace {

// Two bilinear halves, each rounded up: what Mesa's filter gives, texel for texel.
unsigned half(unsigned a, unsigned b) { return (a + b + 1) / 2; }

TextureImage halve(const TextureImage& src) {
  TextureImage dst;
  dst.width = std::max(1, src.width / 2);
  dst.height = std::max(1, src.height / 2);
  dst.hasTransparency = src.hasTransparency;
  dst.rgba.resize(size_t(dst.width) * size_t(dst.height) * 4);
  // A side that is already 1 is not halved: its single texel is taken twice.
  const int stepX = src.width > 1 ? 1 : 0, stepY = src.height > 1 ? 1 : 0;
  auto at = [&src](int x, int y, int c) { return unsigned(src.rgba[(size_t(y) * size_t(src.width) + size_t(x)) * 4 + size_t(c)]); };
  for (int y = 0; y < dst.height; ++y) {
    const int y0 = y * (1 + stepY), y1 = y0 + stepY;
    for (int x = 0; x < dst.width; ++x) {
      const int x0 = x * (1 + stepX), x1 = x0 + stepX;
      for (int c = 0; c < 4; ++c) {
        const unsigned top = half(at(x0, y0, c), at(x1, y0, c)), bottom = half(at(x0, y1, c), at(x1, y1, c));
        dst.rgba[(size_t(y) * size_t(dst.width) + size_t(x)) * 4 + size_t(c)] = uint8_t(half(top, bottom));
      }
    }
  }
  return dst;
}

}  // namespace

std::vector<TextureImage> mipChain(const TextureImage& base) {
  std::vector<TextureImage> levels;
  const TextureImage* above = &base;
  while (above->width > 1 || above->height > 1) {
    levels.push_back(halve(*above));
    above = &levels.back();
  }
  return levels;
}

}  // namespace gm
