/*
 * Saves a baked glyph atlas to a binary file, loads it back, and hands out loaded atlases by font
 * name. Writing and reading go through a small byte writer and a bounds-checked reader, and both
 * must take the fields in the same order with the same widths. Reading throws on a bad file; the
 * library turns that into a warning and falls back to the default font.
 */
#include "render/font_atlas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/ui/text_mesh.h"

namespace gm {

namespace {

class Writer {
 public:
  // Copies the value's bytes in the machine's own byte order, and the type alone decides how many,
  // hence the casts at the calls that write sizes and counts.
  template <class T>
  void put(T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.append(b, sizeof(T));
  }
  std::string out;
};

// Walks the file's bytes from front to back; a read past the end throws, naming the file and the
// part being read.
class Reader {
 public:
  Reader(std::string data, std::string file) : data_(std::move(data)), file_(std::move(file)) {}
  template <class T>
  T get(const char* what) {
    need(sizeof(T), what);
    T v;
    std::memcpy(&v, data_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  std::string bytes(size_t n, const char* what) {
    need(n, what);
    std::string s = data_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  // The next n bytes, read in place.
  const uint8_t* span(size_t n, const char* what) {
    need(n, what);
    const auto* p = reinterpret_cast<const uint8_t*>(data_.data() + pos_);
    pos_ += n;
    return p;
  }
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error(file_ + ": " + what + " (rebuild to bake the font atlases again)");
  }

 private:
  // The position never passes the end, so the subtraction cannot wrap, whereas adding n to the
  // position could overflow for a huge n.
  void need(size_t n, const char* what) {
    if (data_.size() - pos_ < n) fail(std::string("truncated at the ") + what);
  }
  std::string data_;
  std::string file_;
  size_t pos_ = 0;
};

}  // namespace

const Glyph* FontAtlas::find(char32_t codepoint) const {
  auto it = glyphs.find(codepoint);
  return it == glyphs.end() ? nullptr : &it->second;
}

// Stands in for a character the atlas lacks: U+FFFD, the replacement character, then a question
// mark, and null when neither was baked.
const Glyph* FontAtlas::fallback() const {
  if (const Glyph* g = find(0xFFFD)) return g;
  return find(U'?');
}

FontAtlas FontAtlas::read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(file.string() + ": cannot be read (is the font atlas baked? build the target gm_fonts)");
  // In one read: the first frame waits for the atlases its texts use.
  std::string data;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  // An empty file or a failed tellg (-1) leaves no data, and the magic check then reports it as
  // truncated.
  if (size > 0) {
    data.resize(size_t(size));
    in.read(data.data(), size);
    // Cuts the buffer to what was really read, so a short read is reported as truncation instead
    // of passing zeros off as pixels.
    data.resize(size_t(in.gcount()));
  }
  Reader r(std::move(data), file.string());
  if (r.bytes(4, "magic") != "GMFA") r.fail("not a glyph atlas");
  // Checked before anything else is parsed, because the fields carry no tags and another layout
  // would be misread.
  if (uint32_t v = r.get<uint32_t>("version"); v != kVersion)
    r.fail("atlas version " + std::to_string(v) + ", expected " + std::to_string(kVersion));
  FontAtlas a;
  uint32_t nameLength = r.get<uint32_t>("name length");
  if (nameLength > 256) r.fail("implausible name length");
  a.name = r.bytes(nameLength, "name");
  a.pixelHeight = r.get<float>("metrics");
  a.ascent = r.get<float>("metrics");
  a.descent = r.get<float>("metrics");
  a.lineGap = r.get<float>("metrics");
  a.spread = r.get<float>("metrics");
  uint32_t w = r.get<uint32_t>("size"), h = r.get<uint32_t>("size");
  // The limits also keep the casts to int and the pixel count in range: at most 8192 * 8192 =
  // 67108864 bytes.
  if (w == 0 || h == 0 || w > 8192 || h > 8192) r.fail("implausible atlas size");
  a.width = int(w);
  a.height = int(h);
  uint32_t count = r.get<uint32_t>("glyph count");
  if (count > 100000) r.fail("implausible glyph count");
  for (uint32_t i = 0; i < count; ++i) {
    auto cp = char32_t(r.get<uint32_t>("glyph table"));
    Glyph g;
    g.x = r.get<uint16_t>("glyph table");
    g.y = r.get<uint16_t>("glyph table");
    g.width = r.get<uint16_t>("glyph table");
    g.height = r.get<uint16_t>("glyph table");
    g.xOffset = r.get<float>("glyph table");
    g.yOffset = r.get<float>("glyph table");
    g.advance = r.get<float>("glyph table");
    // Added as int, so two 16-bit values cannot wrap; in an atlas 512 wide, x 500 with width 12
    // just fits and width 13 fails.
    if (int(g.x) + g.width > a.width || int(g.y) + g.height > a.height) r.fail("a glyph lies outside the atlas");
    a.glyphs.emplace(cp, g);
  }
  // One byte per pixel, copied out because the span points into the reader's buffer, which ends
  // with this call.
  const uint8_t* px = r.span(size_t(w) * h, "pixels");
  a.pixels.assign(px, px + size_t(w) * h);
  return a;
}

// Expects width * height bytes of pixels and a name of at most 256 bytes, since read relies on
// both.
void FontAtlas::write(const std::filesystem::path& file) const {
  Writer w;
  w.out = "GMFA";
  w.put(kVersion);
  w.put(uint32_t(name.size()));
  w.out += name;
  for (float f : {pixelHeight, ascent, descent, lineGap, spread}) w.put(f);
  w.put(uint32_t(width));
  w.put(uint32_t(height));
  w.put(uint32_t(glyphs.size()));
  // Sorted, so the same characters always give the same file.
  std::vector<char32_t> order;
  for (const auto& [cp, g] : glyphs) order.push_back(cp);
  std::sort(order.begin(), order.end());
  for (char32_t cp : order) {
    const Glyph& g = glyphs.at(cp);
    w.put(uint32_t(cp));
    w.put(g.x);
    w.put(g.y);
    w.put(g.width);
    w.put(g.height);
    w.put(g.xOffset);
    w.put(g.yOffset);
    w.put(g.advance);
  }
  w.out.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(w.out.data(), std::streamsize(w.out.size()));
  if (!out) throw std::runtime_error(file.string() + ": cannot be written");
}

// Loads a font on first request and keeps the outcome, so later calls do not touch the disk. The
// pointer refers to the library's own copy.
const FontAtlas* FontLibrary::get(const std::string& name) {
  auto it = loaded_.find(name);
  if (it == loaded_.end()) {
    std::optional<FontAtlas> atlas;
    try {
      atlas = FontAtlas::read(dir_ / (name + ".atlas"));
    } catch (const std::exception& e) {
      Log::warning(std::string("font \"") + name + "\": " + e.what() +
                   (name == TextMesh::kDefaultFont ? "" : "; drawing with the default font"));
    }
    // A failure is stored too, as an empty entry, so a missing font is tried and warned about
    // once.
    it = loaded_.emplace(name, std::move(atlas)).first;
  }
  if (it->second) return &*it->second;
  // Ends the recursion below: when the default font itself failed, the caller gets null.
  if (name == TextMesh::kDefaultFont) return nullptr;
  return get(std::string(TextMesh::kDefaultFont));
}

#ifndef GM_FONT_DIR
#define GM_FONT_DIR "fonts"
#endif

// The environment variable wins over the directory compiled in, and counts as set even when empty.
std::filesystem::path defaultFontDir() {
  if (const char* d = std::getenv("GLENMARROW_FONTS")) return d;
  return GM_FONT_DIR;
}

}  // namespace gm
