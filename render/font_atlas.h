// A glyph atlas: one font baked at build time (tools/bake-fonts) into a
// single-channel signed-distance image plus the metrics to lay text out. The
// distance field keeps edges sharp at any text size: 0.5 is the outline, and
// the value falls by 0.5 over `spread` pixels.
//
// File layout (little-endian): "GMFA", u32 version, u32 name length, name bytes,
// f32 pixelHeight, ascent, descent, lineGap, spread, u32 width, height, glyph
// count, glyphs (u32 codepoint, u16 x, y, w, h, f32 xOffset, yOffset, advance),
// then width * height bytes of distance values, rows top to bottom.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace gm {

struct Glyph {
  uint16_t x = 0, y = 0, width = 0, height = 0;  // in the atlas, pixels
  // From the pen position on the baseline to the bitmap's top-left corner,
  // in pixels, y growing downwards as in the bitmap.
  float xOffset = 0, yOffset = 0;
  float advance = 0;
};

class FontAtlas {
 public:
  static constexpr uint32_t kVersion = 1;

  std::string name;
  float pixelHeight = 0;  // ascent - descent in pixels at the baked size
  float ascent = 0, descent = 0, lineGap = 0;  // pixels; descent is negative
  float spread = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::unordered_map<char32_t, Glyph> glyphs;

  const Glyph* find(char32_t codepoint) const;
  // The glyph drawn for characters the atlas lacks: U+FFFD, else '?'.
  const Glyph* fallback() const;
  float lineAdvance() const { return ascent - descent + lineGap; }

  // Throws std::runtime_error naming the file and what is wrong.
  static FontAtlas read(const std::filesystem::path& file);
  void write(const std::filesystem::path& file) const;
};

// Atlases by font name ("DejaVuSans-Bold"), read lazily from <dir>/<name>.atlas.
// An unknown font falls back to the default font, with one warning.
class FontLibrary {
 public:
  explicit FontLibrary(std::filesystem::path dir) : dir_(std::move(dir)) {}
  // Null only when neither the font nor the default font can be read (logged once).
  const FontAtlas* get(const std::string& name);
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::unordered_map<std::string, std::optional<FontAtlas>> loaded_;  // nullopt: failed
};

// Where the baked atlases are: GLENMARROW_FONTS, else the build's own folder.
std::filesystem::path defaultFontDir();

}  // namespace gm
