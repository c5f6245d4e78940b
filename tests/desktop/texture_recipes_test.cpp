// Textures from names: each recipe gives the pixels it promises, the same
// name always the same pixels, malformed recipes a message naming the part.
#include <gtest/gtest.h>

#include <set>

#include "render/texture_recipes.h"

namespace gm {
namespace {

constexpr uint32_t kRed = 0xff0000ff, kWhite = 0xffffffff;

TEST(TextureRecipes, PatternsPutTheirColoursWhereTheySay) {
  TextureImage checker = generateTexture("checker:#ff0000:#ffffff:2");
  ASSERT_EQ(checker.width, 128);
  // Two cells over 128 pixels make each 64 wide, so 10 falls in cell 0 and 100 in cell 1. An even
  // sum of cell numbers gives the first colour, an odd sum the second.
  EXPECT_EQ(checker.pixel(10, 10), kRed);     // cell (0, 0)
  EXPECT_EQ(checker.pixel(100, 10), kWhite);  // cell (1, 0)
  EXPECT_EQ(checker.pixel(100, 100), kRed);   // cell (1, 1)
  EXPECT_FALSE(checker.hasTransparency);

  TextureImage stripes = generateTexture("stripes:#ff0000:#ffffff:4");
  // Four bands over 128 rows are 32 rows each: row 5 is in band 0, row 40 in band 1.
  EXPECT_EQ(stripes.pixel(0, 5), kRed);
  EXPECT_EQ(stripes.pixel(127, 5), kRed);  // bands run across u
  EXPECT_EQ(stripes.pixel(0, 40), kWhite);

  TextureImage gradient = generateTexture("gradient:#000000:#ffffff");
  // Pixels are packed as RRGGBBAA, so the shift by 24 leaves red. The margin of 8 spares the end
  // rows from having to be exactly black or white.
  EXPECT_LT(gradient.pixel(64, 0) >> 24, 8u);
  EXPECT_GT(gradient.pixel(64, 127) >> 24, 247u);

  TextureImage solid = generateTexture("solid:#336699cc");
  EXPECT_EQ(solid.width, 1);
  EXPECT_EQ(solid.pixel(0, 0), 0x336699ccu);
  EXPECT_TRUE(solid.hasTransparency);

  TextureImage none = generateTexture("");
  EXPECT_EQ(none.pixel(0, 0), kWhite);
}

TEST(TextureRecipes, ShadowsFadeFromTheCentreAndAreTransparent) {
  for (const char* name : {"shadow", "shadow:blob", "BlobShadow", "Player_Shadow"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(isShadowName(name));
    TextureImage s = generateTexture(name);
    EXPECT_TRUE(s.hasTransparency);
    uint32_t centre = s.pixel(64, 64), rim = s.pixel(0, 64);
    // Dropping the low byte leaves the colour without its alpha. The fade is in alpha alone:
    // strong at the centre, zero at the rim.
    EXPECT_EQ(centre >> 8, 0u);  // black
    EXPECT_GT(centre & 0xff, 100u);
    EXPECT_EQ(rim & 0xff, 0u);
  }
  EXPECT_FALSE(isShadowName("Costume_Red"));
}

TEST(TextureRecipes, CostumesAndUnknownNamesAreDistinctAndStable) {
  // A set drops duplicates, so its size reaches 7 only if no two names share the colour of the
  // sampled pixel.
  std::set<uint32_t> centres;
  for (const char* name : {"Costume_Prisoner", "Costume_Casual", "Costume_Red", "Costume_Blue", "Costume_Zebra",
                           "Brick_Wall", "Sky_Texture"}) {
    SCOPED_TRACE(name);
    TextureImage a = generateTexture(name), b = generateTexture(name);
    EXPECT_EQ(a.rgba, b.rgba);
    EXPECT_FALSE(a.hasTransparency);
    centres.insert(a.pixel(64, 40));
  }
  EXPECT_EQ(centres.size(), 7u);
  // A colour word means that colour: red dominates a red costume.
  uint32_t red = generateTexture("Costume_Red").pixel(64, 64);
  // Red must lead green by more than 80, so a grey or yellowish pixel fails even when its red is
  // high.
  EXPECT_GT(red >> 24, ((red >> 16) & 0xff) + 80);
  EXPECT_TRUE(isKnownTextureRecipe("Costume_Zebra"));
  // A name outside the known recipes still gets an opaque picture of its own, as the loop above
  // shows; only this query tells the two apart.
  EXPECT_FALSE(isKnownTextureRecipe("Brick_Wall"));
}

TEST(TextureRecipes, MalformedRecipesNameTheTextureAndThePart) {
  struct Case {
    const char* name;
    const char* fragment;
  };
  // Parts are counted after the recipe's kind, so in the stripes row the two colours are parts 1
  // and 2 and the 0 is part 3.
  const Case cases[] = {
      {"checker:#zz0000:#ffffff", "part 1: expected a colour"},
      {"checker:#ff0000", "expected 2 to 3 values"},
      {"stripes:#ff0000:#00ff00:0", "part 3: expected a whole number from 1 to 128"},
      {"gradient:#ff0000:#00ff00:#0000ff", "expected 2 values"},
      {"solid:red", "part 1: expected a colour"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      generateTexture(c.name);
      // Reached only if nothing was thrown. It records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "no error";
    } catch (const TextureRecipeError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("texture \"") + c.name + "\""), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace gm
