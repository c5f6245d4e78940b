/*
 * Generates texture pixels from nothing but a texture's name. generateTexture tries the cases in a
 * fixed order: empty name, shadow, costume, colon-separated recipe, and last a checker derived
 * from the name's hash. Patterns are painted on a Canvas of kSize squared, whose take() hands over
 * the finished image. A recipe with a wrong number of parts or an unreadable value throws
 * TextureRecipeError, while an unknown name does not.
 */
#include "render/texture_recipes.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace gm {

namespace {

constexpr int kSize = 128;

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast matters because tolower is undefined for negative values, which a signed char above
  // 127 would give.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Running i up to s.size() inclusive pushes the last part as well, so there is at least one part
// and parts[0] exists even for empty input. "a::b" yields an empty middle part. The parts are
// views into s and must not outlive it.
std::vector<std::string_view> splitColons(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || s[i] == ':') {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

// Rounds to nearest instead of truncating: 0.5 gives 127.5, stored as 128.
uint8_t channel(float v) { return uint8_t(std::lround(clamp01(v) * 255.f)); }

class Canvas {
 public:
  Canvas() { image_.width = image_.height = kSize; image_.rgba.resize(size_t(kSize * kSize * 4)); }
  void set(int x, int y, Color c) {
    uint8_t* p = &image_.rgba[size_t((y * kSize + x) * 4)];
    p[0] = channel(c.r);
    p[1] = channel(c.g);
    p[2] = channel(c.b);
    p[3] = channel(c.a);
  }
  // Centres run from 0.5/128 to 127.5/128, so u and v never reach 0 or 1 and int(u * n) stays
  // within 0 to n - 1.
  template <class F>
  void fill(F&& colourAt) {  // colourAt(u, v) at pixel centres
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) set(x, y, colourAt((float(x) + 0.5f) / kSize, (float(y) + 0.5f) / kSize));
  }
  // Starts at the first alpha byte and steps a whole pixel at a time. The image is moved out, so
  // the canvas is spent afterwards.
  TextureImage take() {
    for (size_t i = 3; i < image_.rgba.size(); i += 4)
      if (image_.rgba[i] != 255) image_.hasTransparency = true;
    return std::move(image_);
  }

 private:
  TextureImage image_;
};

Color mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
// Alpha is kept, so darkening does not change transparency.
Color shade(Color c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

// Stable across runs and platforms (std::hash is neither).
uint32_t fnv1a(std::string_view s) {
  uint32_t h = 2166136261u;
  // Going through uint8_t gives the same hash whether char is signed or not.
  for (char c : s) h = (h ^ uint8_t(c)) * 16777619u;
  return h;
}

// Depends only on seed and pixel position, so a recipe gives the same grain on every run. The
// unsigned products wrap by definition, and the result lies in 0 to 1.
float hashNoise(uint32_t seed, int x, int y) {
  uint32_t h = seed ^ (uint32_t(x) * 374761393u) ^ (uint32_t(y) * 668265263u);
  h = (h ^ (h >> 13)) * 1274126177u;
  return float(h ^ (h >> 16)) / 4294967295.f;
}

// Hue wraps, so 1.25 equals 0.25. For hue 0.25, saturation 0.5 and value 0.8: h is 1.5, c 0.4, x
// 0.2 and m 0.4, giving (0.6, 0.8, 0.4).
Color hueColor(float hue, float saturation, float value) {
  float h = (hue - std::floor(hue)) * 6.f;
  float c = value * saturation, x = c * (1 - std::fabs(std::fmod(h, 2.f) - 1)), m = value - c;
  float r = 0, g = 0, b = 0;
  if (h < 1) r = c, g = x;
  else if (h < 2) r = x, g = c;
  else if (h < 3) g = c, b = x;
  else if (h < 4) g = x, b = c;
  else if (h < 5) r = x, b = c;
  else r = c, b = x;
  return {r + m, g + m, b + m, 1};
}

struct Named {
  const char* name;
  Color color;
};
constexpr Named kColorWords[] = {
    {"red", {0.80f, 0.15f, 0.13f, 1}},   {"orange", {0.95f, 0.50f, 0.10f, 1}}, {"yellow", {0.95f, 0.82f, 0.20f, 1}},
    {"green", {0.22f, 0.62f, 0.25f, 1}}, {"teal", {0.10f, 0.55f, 0.55f, 1}},   {"cyan", {0.25f, 0.80f, 0.88f, 1}},
    {"blue", {0.18f, 0.35f, 0.78f, 1}},  {"purple", {0.50f, 0.25f, 0.68f, 1}}, {"pink", {0.92f, 0.48f, 0.66f, 1}},
    {"brown", {0.48f, 0.31f, 0.18f, 1}}, {"black", {0.12f, 0.12f, 0.14f, 1}},  {"white", {0.93f, 0.93f, 0.92f, 1}},
    {"grey", {0.55f, 0.55f, 0.57f, 1}},  {"gray", {0.55f, 0.55f, 0.57f, 1}},
};

// Matches whole words in any case. The pointer refers to the static table, so callers need not
// free it; null means no such word.
const Color* colorWord(std::string_view word) {
  std::string w = lower(word);
  for (const auto& n : kColorWords)
    if (w == n.name) return &n.color;
  return nullptr;
}

// Part 0 is the recipe kind, so i counts from 1 for the first value. A missing part is reported
// like an unreadable one, with an empty "got".
Color recipeColor(std::string_view name, const std::vector<std::string_view>& parts, size_t i) {
  Color c;
  if (i >= parts.size() || !parseHexColor(parts[i], c))
    throw TextureRecipeError("texture \"" + std::string(name) + "\": part " + std::to_string(i) +
                             ": expected a colour #rrggbb or #rrggbbaa, got \"" +
                             (i < parts.size() ? std::string(parts[i]) : std::string()) + "\"");
  return c;
}

// Only an absent part takes the fallback; one that is present but empty throws. The check on *end
// rejects trailing text such as "8x", and a number too large for long is clamped by strtol to a
// value above max, so it is rejected too.
int recipeCount(std::string_view name, const std::vector<std::string_view>& parts, size_t i, int fallback, int max) {
  if (i >= parts.size()) return fallback;
  std::string text(parts[i]);
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || v < 1 || v > max)
    throw TextureRecipeError("texture \"" + std::string(name) + "\": part " + std::to_string(i) +
                             ": expected a whole number from 1 to " + std::to_string(max) + ", got \"" + text + "\"");
  return int(v);
}

// min and max include the kind itself, while the message counts only values: limits of 3 and 4
// read as "expected 2 to 3 values".
void expectParts(std::string_view name, const std::vector<std::string_view>& parts, size_t min, size_t max) {
  if (parts.size() < min || parts.size() > max)
    throw TextureRecipeError("texture \"" + std::string(name) + "\": expected " + std::to_string(min - 1) +
                             (max > min ? " to " + std::to_string(max - 1) : std::string()) +
                             " values after \"" + std::string(parts[0]) + ":\", got " +
                             std::to_string(parts.size() - 1));
}

TextureImage blobShadow() {
  Canvas c;
  c.fill([](float u, float v) {
    float d = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2.f;  // 0 centre, 1 edge
    float a = clamp01(1.f - d);
    // A smoothstep falloff peaking at 0.65: halfway out, a is 0.5 and alpha 0.325. The corners lie
    // beyond distance 1, where the clamp makes them fully transparent.
    return Color{0, 0, 0, 0.65f * a * a * (3 - 2 * a)};
  });
  return c.take();
}

// A costume covers every face of a blocky character, each face mapped 0..1,
// so it reads as cloth: a base, a pattern and darker seams at the edges.
TextureImage costume(std::string_view name, std::string_view scheme) {
  Canvas c;
  std::string s = lower(scheme);
  if (s == "prisoner") {
    Color orange{0.96f, 0.52f, 0.12f, 1}, dark{0.16f, 0.14f, 0.13f, 1};
    // Eight horizontal bands, the odd ones dark.
    c.fill([&](float, float v) { return int(v * 8) % 2 ? dark : orange; });
    return c.take();
  }
  if (s == "casual") {
    Color denim{0.20f, 0.34f, 0.62f, 1}, shirt{0.93f, 0.93f, 0.90f, 1};
    c.fill([&](float u, float v) {
      bool chest = v > 0.5f && std::fabs(u - 0.5f) < 0.22f;
      Color base = chest ? shirt : denim;
      // At 128 pixels a 0.04 margin is five pixels on each side.
      bool seam = u < 0.04f || u > 0.96f || v < 0.04f || v > 0.96f;
      return seam ? shade(base, 0.7f) : base;
    });
    return c.take();
  }
  const Color* word = colorWord(s);
  // The hash takes the full name in its original case, so two spellings that differ only in case
  // can get different hues.
  Color base = word ? *word : hueColor(float(fnv1a(name) % 360) / 360.f, 0.65f, 0.85f);
  c.fill([&](float u, float v) {
    bool seam = u < 0.04f || u > 0.96f || v < 0.04f || v > 0.96f;
    // Darkens columns 0, 4, 8 and 12 of 16: a stripe 8 pixels wide every 32.
    bool pin = int(u * 16) % 4 == 0;
    return seam ? shade(base, 0.6f) : (pin ? shade(base, 0.85f) : base);
  });
  return c.take();
}

TextureImage fallbackPattern(std::string_view name) {
  uint32_t h = fnv1a(name);
  Color a = hueColor(float(h % 360) / 360.f, 0.55f, 0.9f);
  Color b = shade(a, 0.6f);
  // Yields 2, 4, 6 or 8 cells. An even count makes opposite edges differ in colour, so the checker
  // continues unbroken when the texture repeats.
  int cells = 2 + int((h >> 9) % 4) * 2;
  Canvas c;
  c.fill([&](float u, float v) { return (int(u * cells) + int(v * cells)) % 2 ? b : a; });
  return c.take();
}

}  // namespace

// Red is in the top byte, so opaque red reads 0xFF0000FF. Coordinates are not checked and must lie
// inside the image.
uint32_t TextureImage::pixel(int x, int y) const {
  const uint8_t* p = &rgba[size_t((y * width + x) * 4)];
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Matches anywhere in the name, so a recipe or costume name containing the word also becomes a
// blob shadow.
bool isShadowName(std::string_view name) { return lower(name).find("shadow") != std::string::npos; }

// Looks at the prefix only: "checker:" counts as known, yet generateTexture throws for it because
// its colours are missing. Keep the prefixes in step with the kinds handled there.
bool isKnownTextureRecipe(std::string_view name) {
  if (name.empty() || isShadowName(name)) return true;
  std::string l = lower(name);
  for (const char* prefix : {"solid:", "checker:", "stripes:", "gradient:", "noise:", "costume_"})
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}

TextureImage generateTexture(std::string_view name) {
  if (name.empty()) {
    TextureImage white;
    white.width = white.height = 1;
    white.rgba = {255, 255, 255, 255};
    return white;
  }
  if (isShadowName(name)) return blobShadow();
  std::string l = lower(name);
  // 8 is the length of "costume_".
  if (l.rfind("costume_", 0) == 0) return costume(name, name.substr(8));

  auto parts = splitColons(name);
  std::string kind = lower(parts[0]);
  Canvas c;
  // One pixel is enough for a uniform colour, 4 bytes instead of the canvas's 65536.
  if (kind == "solid") {
    expectParts(name, parts, 2, 2);
    Color a = recipeColor(name, parts, 1);
    TextureImage one;
    one.width = one.height = 1;
    one.rgba = {channel(a.r), channel(a.g), channel(a.b), channel(a.a)};
    one.hasTransparency = one.rgba[3] != 255;
    return one;
  }
  if (kind == "checker" || kind == "stripes") {
    expectParts(name, parts, 3, 4);
    Color a = recipeColor(name, parts, 1), b = recipeColor(name, parts, 2);
    // Capping the count at kSize keeps a cell at least one pixel wide; the default of 8 gives
    // 16-pixel cells.
    int n = recipeCount(name, parts, 3, 8, kSize);
    if (kind == "checker") c.fill([&](float u, float v) { return (int(u * n) + int(v * n)) % 2 ? b : a; });
    else c.fill([&](float, float v) { return int(v * n) % 2 ? b : a; });
    return c.take();
  }
  if (kind == "gradient") {
    expectParts(name, parts, 3, 3);
    Color a = recipeColor(name, parts, 1), b = recipeColor(name, parts, 2);
    c.fill([&](float, float v) { return mix(a, b, v); });
    return c.take();
  }
  if (kind == "noise") {
    expectParts(name, parts, 3, 4);
    Color a = recipeColor(name, parts, 1), b = recipeColor(name, parts, 2);
    // The upper limit of 1 << 30 fits in int, which recipeCount returns.
    uint32_t seed = uint32_t(recipeCount(name, parts, 3, 1, 1 << 30));
    Canvas n;
    // Uses pixel indices instead of fill() because the hash takes integers. The 0.78 threshold
    // turns roughly 22% of the pixels to the second colour, with no blending between the two.
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) n.set(x, y, mix(a, b, hashNoise(seed, x, y) > 0.78f ? 1.f : 0.f));
    return n.take();
  }
  return fallbackPattern(name);
}

}  // namespace gm
