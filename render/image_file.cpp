/*
 * Moves RGBA pictures between the framebuffer, memory and PNG files. In memory the rows run top to
 * bottom without padding, which lets the PNG functions pass or copy the pixels as one block with a
 * stride of width * 4.
 */
#include "render/image_file.h"

#include <cstring>
#include <stdexcept>

#include <stb_image.h>
#include <stb_image_write.h>

#include "render/gl_api.h"

namespace gm {

using namespace gl;

uint32_t RgbaImage::pixel(int x, int y) const {
  const uint8_t* p = &pixels[size_t((y * width + x) * 4)];
  // The bytes 255, 128, 0, 255 give 0xFF8000FF, whatever the machine's byte order.
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

RgbaImage readFramebuffer(int width, int height) {
  RgbaImage img;
  img.width = width;
  img.height = height;
  img.pixels.resize(size_t(width) * size_t(height) * 4);
  // This setting stays in the context after the call.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
  // GL counts rows from the bottom; pictures from the top.
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> tmp(row);
  // Swaps rows from the outside in: with height 5, rows 0 and 4, then 1 and 3, while row 2 stays.
  for (int y = 0; y < height / 2; ++y) {
    uint8_t* a = &img.pixels[size_t(y) * row];
    uint8_t* b = &img.pixels[size_t(height - 1 - y) * row];
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
  return img;
}

void writePng(const std::filesystem::path& file, const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0) throw std::runtime_error(file.string() + ": nothing to write (empty image)");
  if (!stbi_write_png(file.string().c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4))
    throw std::runtime_error(file.string() + ": the PNG cannot be written");
}

RgbaImage readPng(const std::filesystem::path& file) {
  int w = 0, h = 0, n = 0;
  // The final 4 asks stb for four channels whatever the file holds; n receives the file's own
  // count.
  unsigned char* data = stbi_load(file.string().c_str(), &w, &h, &n, 4);
  if (!data) throw std::runtime_error(file.string() + ": not a readable image (" + stbi_failure_reason() + ")");
  RgbaImage img;
  img.width = w;
  img.height = h;
  img.pixels.assign(data, data + size_t(w) * size_t(h) * 4);
  stbi_image_free(data);
  return img;
}

}  // namespace gm
