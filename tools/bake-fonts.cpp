// bake-fonts: the build step that turns TrueType fonts into the glyph atlases
// the renderer draws text from (render/font_atlas.h), holding exactly the
// characters the content uses: every string in content/**/*.json, every
// character of content/**/*.txt, and printable ASCII anyway.
//
//   bake-fonts --out DIR --font-dir DIR --content DIR [--content DIR]...
//              [--font NAME]... [--fallback FILE.ttf]... [--size PIXELS]
//
// Fonts baked: DejaVuSans-Bold (the text mesh default), DejaVuSans, every
// --font, and every "font" value found in the content. A glyph a font lacks is
// taken from the first --fallback font that has it; characters no font has are
// listed (they draw as the fallback glyph). Writes DIR/<font>.atlas and
// DIR/fonts.txt (what was baked, for the build's dependency tracking).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include "engine/core/utf8.h"
#include "render/font_atlas.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bake-fonts: %s\n", what.c_str());
  std::exit(1);
}

// Binary mode keeps the bytes as they are, which the font files need.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) fail(p.string() + ": cannot be read");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Decoded as the renderer's text layout decodes, so the atlas holds what it looks up.
void addUtf8(const std::string& s, std::set<char32_t>& out) {
  // The loop has no step of its own and relies on decodeUtf8 to move i past each character.
  for (size_t i = 0; i < s.size();) {
    char32_t cp = gm::decodeUtf8(s, i);
    // Leaves out the control ranges 0x00-0x1F and 0x7F-0x9F, so the line breaks and tabs of text
    // files ask for no glyph.
    if (cp >= 0x20 && !(cp >= 0x7F && cp <= 0x9F)) out.insert(cp);
  }
}

struct Scan {
  std::set<char32_t> chars;
  std::map<std::string, std::string> fonts;  // name -> where it was asked for
};

// Walks the document depth first, collecting the characters of string values but not of object
// keys. The pointer grows with each level, as in "/items/0", and serves only to say where a font
// was named.
void scanJson(const json& v, const std::string& where, const std::string& pointer, Scan& scan) {
  if (v.is_string()) {
    addUtf8(v.get_ref<const std::string&>(), scan.chars);
  } else if (v.is_array()) {
    for (size_t i = 0; i < v.size(); ++i) scanJson(v[i], where, pointer + "/" + std::to_string(i), scan);
  } else if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      // emplace keeps the first place a font was asked for. A "font" that is not a string is
      // scanned like other data.
      if (it.key() == "font" && it.value().is_string())
        scan.fonts.emplace(it.value().get<std::string>(), where + ": " + pointer + "/font");
      scanJson(it.value(), where, pointer + "/" + it.key(), scan);
    }
  }
}

void scanContent(const fs::path& root, Scan& scan) {
  if (!fs::is_directory(root)) fail(root.string() + ": no such content folder");
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.push_back(e.path());
  // Directory iteration has no fixed order. Sorting makes the place reported for a font, and which
  // bad file is reported first, the same on each run.
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    std::string rel = fs::relative(f, root).string();
    if (f.extension() == ".json") {
      json doc;
      try {
        doc = json::parse(readFile(f), nullptr, true, /*ignore_comments=*/true);  // as the content loader reads it
      } catch (const json::parse_error& e) {
        fail(f.string() + ": not valid JSON: " + e.what());
      }
      scanJson(doc, rel, "", scan);
    } else if (f.extension() == ".txt") {
      addUtf8(readFile(f), scan.chars);
    }
  }
}

// info holds raw pointers into the bytes of data, so data must stay unchanged for as long as info
// is used.
struct Face {
  std::string file;
  std::string data;
  stbtt_fontinfo info{};
  float scale = 0;
};

Face openFace(const fs::path& file, float pixelHeight) {
  Face f;
  f.file = file.string();
  f.data = readFile(file);
  const auto* bytes = reinterpret_cast<const unsigned char*>(f.data.data());
  // Index 0 picks the first font when the file is a collection.
  if (!stbtt_InitFont(&f.info, bytes, stbtt_GetFontOffsetForIndex(bytes, 0))) fail(f.file + ": not a TrueType font");
  // Turns font units into pixels so that ascent to descent spans pixelHeight. With an ascent of
  // 1900, a descent of -500 and a height of 48, the scale is 48 / 2400 = 0.02.
  f.scale = stbtt_ScaleForPixelHeight(&f.info, pixelHeight);
  return f;
}

// Pads to at least four digits: 0x41 gives U+0041, while 0x1F600 gives U+1F600.
std::string hex(char32_t cp) {
  char b[16];
  std::snprintf(b, sizeof b, "U+%04X", unsigned(cp));
  return b;
}

// A rendered glyph waiting for its place. The offsets and advance are set when it is rendered, its
// position and size in the atlas only after packing.
struct Bitmap {
  char32_t cp;
  int w = 0, h = 0;
  std::vector<uint8_t> pixels;
  gm::Glyph glyph;
};

// Works in two passes: render each character from the first face that has it, then try growing
// atlas sizes until all the bitmaps fit. Characters no face has are appended to missing and left
// out of the atlas.
gm::FontAtlas bake(const std::string& name, const fs::path& fontDir, const std::vector<fs::path>& fallbacks,
                   const std::set<char32_t>& chars, float pixelHeight, std::vector<char32_t>& missing) {
  Face* owner = nullptr;
  // Faces must not move once stbtt_InitFont has pointed into their data.
  std::vector<std::unique_ptr<Face>> faces;
  faces.push_back(std::make_unique<Face>(openFace(fontDir / (name + ".ttf"), pixelHeight)));
  for (const auto& f : fallbacks) faces.push_back(std::make_unique<Face>(openFace(f, pixelHeight)));

  // The margin in pixels around each outline. The spread equals it, so the distance field falls to
  // zero just at the margin's edge.
  const int padding = 5;
  const float spread = float(padding);
  gm::FontAtlas atlas;
  atlas.name = name;
  atlas.pixelHeight = pixelHeight;
  atlas.spread = spread;
  int ascent = 0, descent = 0, lineGap = 0;
  // Line metrics come from the named font alone, even when some glyphs are taken from fallbacks,
  // so line spacing does not depend on them.
  stbtt_GetFontVMetrics(&faces[0]->info, &ascent, &descent, &lineGap);
  atlas.ascent = float(ascent) * faces[0]->scale;
  atlas.descent = float(descent) * faces[0]->scale;
  atlas.lineGap = float(lineGap) * faces[0]->scale;

  std::vector<Bitmap> bitmaps;
  for (char32_t cp : chars) {
    owner = nullptr;
    // Glyph index 0 is the font's "missing" glyph, so any other index means the face has the
    // character. The named font comes first and wins over the fallbacks.
    for (auto& f : faces)
      if (stbtt_FindGlyphIndex(&f->info, int(cp)) != 0) {
        owner = f.get();
        break;
      }
    if (!owner) {
      missing.push_back(cp);
      continue;
    }
    Bitmap b;
    b.cp = cp;
    int advance = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&owner->info, int(cp), &advance, &lsb);
    // Uses the owner's own scale, since fonts differ in their units.
    b.glyph.advance = float(advance) * owner->scale;
    int xoff = 0, yoff = 0;
    // The outline has the value 128 and each pixel of distance changes it by 128 / 5 = 25.6. Two
    // pixels inside gives about 179, and five pixels outside gives 0.
    unsigned char* sdf = stbtt_GetCodepointSDF(&owner->info, owner->scale, int(cp), padding, 128,
                                               128.f / spread, &b.w, &b.h, &xoff, &yoff);
    if (sdf) {
      b.pixels.assign(sdf, sdf + size_t(b.w) * size_t(b.h));
      stbtt_FreeSDF(sdf, nullptr);
      b.glyph.xOffset = float(xoff);
      b.glyph.yOffset = float(yoff);
    } else {
      b.w = b.h = 0;  // blank glyphs (space) only advance
    }
    bitmaps.push_back(std::move(b));
  }

  // The smallest power-of-two square (then half-height) that holds every glyph.
  for (int side = 128; side <= 4096; side *= 2) {
    // Sizes are tried as 128 x 64, 128 x 128, 256 x 128 and so on, so the first that fits has the
    // smallest area.
    for (int height : {side / 2, side}) {
      std::vector<stbrp_rect> rects(bitmaps.size());
      for (size_t i = 0; i < bitmaps.size(); ++i) {
        rects[i].id = int(i);
        // The extra pixel to the right and below keeps neighbours apart, so filtered sampling does
        // not pick up the next glyph. A blank glyph still takes a 1 x 1 place.
        rects[i].w = stbrp_coord(bitmaps[i].w + 1);
        rects[i].h = stbrp_coord(bitmaps[i].h + 1);
      }
      // The packer works at full precision only with at least as many nodes as the target is wide.
      std::vector<stbrp_node> nodes(static_cast<size_t>(side));
      stbrp_context ctx;
      stbrp_init_target(&ctx, side, height, nodes.data(), int(nodes.size()));
      // Succeeds only when all rectangles fit. Otherwise the next size starts again with fresh
      // rectangles.
      if (!stbrp_pack_rects(&ctx, rects.data(), int(rects.size()))) continue;
      atlas.width = side;
      atlas.height = height;
      atlas.pixels.assign(size_t(side) * size_t(height), 0);
      for (const stbrp_rect& r : rects) {
        // The id leads back to the bitmap, whatever order the packer leaves the rectangles in.
        Bitmap& b = bitmaps[size_t(r.id)];
        b.glyph.x = uint16_t(r.x);
        b.glyph.y = uint16_t(r.y);
        b.glyph.width = uint16_t(b.w);
        b.glyph.height = uint16_t(b.h);
        // Copies row by row because the atlas is wider than the glyph. With side 128 and a glyph
        // at (10, 3), row 2 starts at 5 * 128 + 10 = 650. A blank glyph has no rows, so its empty
        // pixels are never indexed.
        for (int y = 0; y < b.h; ++y)
          std::memcpy(&atlas.pixels[size_t(r.y + y) * size_t(side) + size_t(r.x)], &b.pixels[size_t(y * b.w)], size_t(b.w));
        atlas.glyphs.emplace(b.cp, b.glyph);
      }
      return atlas;
    }
  }
  fail(name + ": " + std::to_string(bitmaps.size()) + " glyphs do not fit a 4096 x 4096 atlas");
}

}  // namespace

int main(int argc, char** argv) {
  fs::path out, fontDir = "/usr/share/fonts/truetype/dejavu";
  std::vector<fs::path> contentDirs, fallbacks;
  std::vector<std::string> fonts{"DejaVuSans-Bold", "DejaVuSans"};
  float size = 48;
  for (int i = 1; i < argc; ++i) {
    std::string f = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail(f + " needs a value");
      return argv[++i];
    };
    if (f == "--out") out = value();
    else if (f == "--font-dir") fontDir = value();
    else if (f == "--content") contentDirs.emplace_back(value());
    else if (f == "--font") fonts.push_back(value());
    else if (f == "--fallback") fallbacks.emplace_back(value());
    else if (f == "--size") size = std::stof(value());
    else fail("unknown flag \"" + f + "\"");
  }
  if (out.empty()) fail("--out DIR is required");
  // Checked up front so that a missing folder is reported with the package to install, not as an
  // unreadable font file.
  if (!fs::is_directory(fontDir))
    fail(fontDir.string() + ": no font folder (install the Debian package fonts-dejavu-core)");

  Scan scan;
  for (char32_t c = 0x20; c < 0x7F; ++c) scan.chars.insert(c);
  // U+FFFD is Unicode's replacement character, baked even when the content never uses it.
  scan.chars.insert(0xFFFD);
  for (const auto& d : contentDirs) scanContent(d, scan);
  // Checks the fonts named in content before baking starts, so the message can say which file and
  // key asked for them. A font given by --font is instead found missing when bake opens it.
  for (const auto& [name, where] : scan.fonts) {
    if (!fs::exists(fontDir / (name + ".ttf")))
      fail(where + ": no font \"" + name + "\" (expected " + (fontDir / (name + ".ttf")).string() + ")");
    if (std::find(fonts.begin(), fonts.end(), name) == fonts.end()) fonts.push_back(name);
  }

  // Comes after the scan, so bad content ends the run before anything is written.
  fs::create_directories(out);
  std::string manifest;
  // Each font gets the full character set, whichever font a text uses, and starts its own list of
  // missing characters.
  for (const std::string& name : fonts) {
    std::vector<char32_t> missing;
    gm::FontAtlas atlas = bake(name, fontDir, fallbacks, scan.chars, size, missing);
    atlas.write(out / (name + ".atlas"));
    std::string line = name + ": " + std::to_string(atlas.glyphs.size()) + " characters, " +
                       std::to_string(atlas.width) + " x " + std::to_string(atlas.height);
    if (!missing.empty()) {
      line += "; not in the font:";
      for (char32_t cp : missing) {
        line += ' ';
        line += hex(cp);
      }
    }
    std::printf("bake-fonts: %s\n", line.c_str());
    manifest += line + "\n";
  }
  // Written last, once the loop has gone through all the fonts; a font that fails to bake ends the
  // run before this.
  std::ofstream(out / "fonts.txt") << manifest;
  return 0;
}
