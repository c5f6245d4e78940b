// Pictures of frames: reading the framebuffer back and PNG files (stb), for
// screenshots, the screenshot tests and the benchmarks.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

namespace gm {

struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // rows top to bottom, 4 bytes a pixel
  uint32_t pixel(int x, int y) const;  // 0xRRGGBBAA, y from the top
};

// The current framebuffer's colour (GL); alpha is forced opaque.
RgbaImage readFramebuffer(int width, int height);

// Throw std::runtime_error naming the file.
void writePng(const std::filesystem::path& file, const RgbaImage& image);
RgbaImage readPng(const std::filesystem::path& file);

}  // namespace gm
