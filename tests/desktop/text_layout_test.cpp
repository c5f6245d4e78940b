// Text layout against a small hand-made atlas (sizes, anchors, alignment,
// lines, missing characters), and the atlases the build baked: they hold the
// characters the content uses and read back what was written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "render/font_atlas.h"
#include "render/text_layout.h"

namespace gm {
namespace {

// ascent 30, descent -10: 40 pixels a line; "A" 10 x 20 advancing 12; "?"
// the fallback; " " only advances.
FontAtlas tinyAtlas() {
  FontAtlas a;
  a.name = "Tiny";
  a.pixelHeight = 40;
  a.ascent = 30;
  a.descent = -10;
  a.width = a.height = 64;
  a.pixels.assign(64 * 64, 0);
  a.glyphs[U'A'] = Glyph{0, 0, 10, 20, 1, -18, 12};
  a.glyphs[U'?'] = Glyph{16, 0, 8, 20, 0, -18, 10};
  a.glyphs[U' '] = Glyph{0, 0, 0, 0, 0, 0, 8};
  return a;
}

TextStyle style(TextAnchor anchor, TextAlignment alignment = TextAlignment::Left, int fontSize = 0, float size = 1) {
  return {fontSize, size, anchor, alignment};
}

constexpr float kEps = 1e-5f;

TEST(TextLayout, AnchorPlacesTheBlockAroundTheOrigin) {
  FontAtlas atlas = tinyAtlas();
  TextLayout out;
  struct Case {
    TextAnchor anchor;
    float left, top;  // the block's top-left, units (40 px = 1 unit at the default size)
  };
  const Case cases[] = {
      {TextAnchor::UpperLeft, 0, 0},        {TextAnchor::UpperCenter, -0.3f, 0}, {TextAnchor::UpperRight, -0.6f, 0},
      {TextAnchor::MiddleLeft, 0, 0.5f},    {TextAnchor::MiddleCenter, -0.3f, 0.5f},
      {TextAnchor::LowerRight, -0.6f, 1.f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.anchor));
    layoutText(atlas, "AA", style(c.anchor), out);
    ASSERT_EQ(out.quads.size(), 2u);
    EXPECT_NEAR(out.width, 24.f / 40, kEps);
    EXPECT_NEAR(out.height, 1.f, kEps);
    const TextQuad& q = out.quads[0];
    // Pen at the block's left; the glyph's top 18 px above the baseline, 30 below the top.
    EXPECT_NEAR(q.x0, c.left + 1.f / 40, kEps);
    EXPECT_NEAR(q.x1 - q.x0, 10.f / 40, kEps);
    EXPECT_NEAR(q.y1, c.top - 12.f / 40, kEps);
    EXPECT_NEAR(q.y1 - q.y0, 20.f / 40, kEps);
    EXPECT_NEAR(out.quads[1].x0 - q.x0, 12.f / 40, kEps);
    EXPECT_NEAR(q.v0, 0.f, kEps);  // top of the glyph's bitmap
    EXPECT_NEAR(q.u1, 10.f / 64, kEps);
  }
}

TEST(TextLayout, LinesLineUpByAlignmentAndSizeScalesEverything) {
  FontAtlas atlas = tinyAtlas();
  TextLayout out;
  struct Case {
    TextAlignment alignment;
    float shortLineShift;  // pixels the one-glyph first line moves right
  };
  for (const Case& c : {Case{TextAlignment::Left, 0}, Case{TextAlignment::Center, 6}, Case{TextAlignment::Right, 12}}) {
    layoutText(atlas, "A\nAA", style(TextAnchor::UpperLeft, c.alignment), out);
    ASSERT_EQ(out.quads.size(), 3u);
    EXPECT_NEAR(out.quads[0].x0, (1 + c.shortLineShift) / 40, kEps);
    EXPECT_NEAR(out.quads[1].x0, 1.f / 40, kEps);
    EXPECT_NEAR(out.quads[0].y1 - out.quads[1].y1, 1.f, kEps);  // one line apart
    EXPECT_NEAR(out.height, 2.f, kEps);
  }
  // fontSize 20 doubles the default 10, characterSize 3 triples it again.
  layoutText(atlas, "A A", style(TextAnchor::UpperLeft, TextAlignment::Left, 20, 3), out);
  ASSERT_EQ(out.quads.size(), 2u);  // the space only advances
  EXPECT_NEAR(out.width, 32.f / 40 * 6, kEps);
  EXPECT_NEAR(out.quads[1].x0 - out.quads[0].x0, 20.f / 40 * 6, kEps);
  EXPECT_NEAR(out.height, 6.f, kEps);
}

TEST(TextLayout, MissingAndMalformedCharactersDrawTheFallbackGlyph) {
  FontAtlas atlas = tinyAtlas();
  TextLayout out;
  layoutText(atlas, "AZ\xff" "A\tA", style(TextAnchor::UpperLeft), out);
  EXPECT_EQ(out.missingGlyphs, 2);  // Z and the bad byte; the tab is a control character
  ASSERT_EQ(out.quads.size(), 5u);
  EXPECT_NEAR(out.quads[1].u0, 16.f / 64, kEps);
  EXPECT_NEAR(out.quads[2].u0, 16.f / 64, kEps);
  EXPECT_NEAR(out.width, (12 + 10 + 10 + 12 + 12) / 40.f, kEps);
  layoutText(atlas, "", style(TextAnchor::MiddleCenter), out);
  EXPECT_TRUE(out.quads.empty());
}

TEST(FontAtlasFiles, BakedAtlasesHoldTheContentCharacters) {
  const std::filesystem::path dir = GM_FONT_DIR;
  for (const char* font : {"DejaVuSans-Bold", "DejaVuSans"}) {
    SCOPED_TRACE(font);
    FontAtlas a = FontAtlas::read(dir / (std::string(font) + ".atlas"));
    EXPECT_EQ(a.name, font);
    EXPECT_GT(a.ascent, 0);
    EXPECT_LT(a.descent, 0);
    EXPECT_NEAR(a.ascent - a.descent, a.pixelHeight, 1.0);
    for (char32_t c = 0x20; c < 0x7F; ++c) EXPECT_NE(a.find(c), nullptr) << "U+" << std::hex << unsigned(c);
    // From the fixture scene's sign and its text asset.
    for (char32_t c : std::u32string(U"ÅÉÎÖÜßΩ≠€—\uFFFD")) EXPECT_NE(a.find(c), nullptr) << "U+" << std::hex << unsigned(c);
    const Glyph* g = a.find(U'W');
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->width, 10);
    EXPECT_GT(g->advance, 10);
    // Inside a glyph the distance field reads "inside" (above one half).
    EXPECT_GT(a.pixels[size_t(g->y + g->height / 2) * size_t(a.width) + g->x + g->width / 2], 0);
  }
}

TEST(FontAtlasFiles, RoundTripAndDamagedFiles) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "gm-atlas-test";
  std::filesystem::create_directories(dir);
  FontAtlas a = tinyAtlas();
  a.pixels[5] = 200;
  a.write(dir / "Tiny.atlas");
  FontAtlas b = FontAtlas::read(dir / "Tiny.atlas");
  EXPECT_EQ(b.name, "Tiny");
  EXPECT_EQ(b.pixels, a.pixels);
  ASSERT_NE(b.find(U'A'), nullptr);
  EXPECT_EQ(b.find(U'A')->advance, 12);
  EXPECT_EQ(b.fallback(), b.find(U'?'));

  std::string bytes;
  {
    std::ifstream in(dir / "Tiny.atlas", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::ofstream(dir / "Cut.atlas", std::ios::binary) << bytes.substr(0, bytes.size() - 100);
  std::ofstream(dir / "Other.atlas", std::ios::binary) << "PNG not an atlas";
  for (auto [file, fragment] : {std::pair{"Cut.atlas", "truncated"}, std::pair{"Other.atlas", "not a glyph atlas"},
                                std::pair{"Absent.atlas", "cannot be read"}}) {
    try {
      FontAtlas::read(dir / file);
      ADD_FAILURE() << file;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
    }
  }
  // An unknown font falls back to the default; with neither, nothing.
  FontLibrary fonts(dir);
  EXPECT_EQ(fonts.get("Tiny")->name, "Tiny");
  EXPECT_EQ(fonts.get("Nonexistent"), nullptr);
  FontLibrary baked{std::filesystem::path(GM_FONT_DIR)};
  ASSERT_NE(baked.get("Nonexistent"), nullptr);
  EXPECT_EQ(baked.get("Nonexistent")->name, "DejaVuSans-Bold");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace gm
