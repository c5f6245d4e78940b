/*
 * Keeps the text and style of a scene label and gathers the characters a glyph atlas needs. Scene
 * readers check their values and pass them to the same setters that scripts use, and a setter
 * takes a new version only when the stored value differs. Gathering reads the text alone, so style
 * plays no part in it.
 */
#include "engine/ui/text_mesh.h"

#include "engine/core/utf8.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/core/world.h"
#include "engine/ui/change_stamp.h"
#include "engine/ui/scene_enum.h"

namespace gm {

using nlohmann::json;

namespace {

// The order here is the order in which a wrong name's error message lists the valid ones.
constexpr std::array<SceneEnumName<TextAnchor>, 9> kAnchorNameList{{
    {"UpperLeft", TextAnchor::UpperLeft},     {"UpperCenter", TextAnchor::UpperCenter},
    {"UpperRight", TextAnchor::UpperRight},   {"MiddleLeft", TextAnchor::MiddleLeft},
    {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
    {"LowerLeft", TextAnchor::LowerLeft},     {"LowerCenter", TextAnchor::LowerCenter},
    {"LowerRight", TextAnchor::LowerRight},
}};
constexpr std::array<SceneEnumName<TextAlignment>, 3> kAlignmentNames{{
    {"Left", TextAlignment::Left}, {"Center", TextAlignment::Center}, {"Right", TextAlignment::Right},
}};

}  // namespace

// The span points at a constant array with static storage, so callers may keep it.
std::span<const SceneEnumName<TextAnchor>> textAnchorNames() { return kAnchorNameList; }
std::span<const SceneEnumName<TextAlignment>> textAlignmentNames() { return kAlignmentNames; }

TextMesh::TextMesh() : version_(nextChangeStamp()) {}

// Compares before moving, because value is empty or unspecified afterwards. The stamp comes last,
// once the new value is in place.
template <class T>
void TextMesh::change(T& member, T value) {
  if (member == value) return;
  member = std::move(value);
  version_ = nextChangeStamp();
}

void TextMesh::setText(std::string_view text) {
  // Assigning in place keeps the buffer: texts that change every step (scores,
  // mission progress) allocate nothing once their buffer is large enough.
  if (text_ == text) return;
  text_.assign(text);
  version_ = nextChangeStamp();
}
// A negative size from a script becomes 0, while the scene reader refuses it with an error.
void TextMesh::setFontSize(int size) { change(fontSize_, size < 0 ? 0 : size); }
void TextMesh::setCharacterSize(float size) { change(characterSize_, size); }
void TextMesh::setAnchor(TextAnchor anchor) { change(anchor_, anchor); }
void TextMesh::setAlignment(TextAlignment alignment) { change(alignment_, alignment); }
void TextMesh::setColor(Color color) { change(color_, color); }
// An empty name falls back to the default font here; the scene reader rejects it before it gets
// this far.
void TextMesh::setFont(std::string font) { change(font_, font.empty() ? std::string(kDefaultFont) : std::move(font)); }

void TextMesh::describe(FieldSet<TextMesh>& f) {
  f.custom("text", [](TextMesh& t, const json& v, FieldContext& ctx) {
    std::string s;
    fieldio::read(v, s, ctx);
    t.setText(std::move(s));
  });
  f.custom("fontSize", [](TextMesh& t, const json& v, FieldContext& ctx) {
    int size = 0;
    fieldio::read(v, size, ctx);
    if (size < 0) ctx.fail("expected a font size of 0 (the font's own) or more, got " + v.dump());
    t.setFontSize(size);
  });
  f.custom("characterSize", [](TextMesh& t, const json& v, FieldContext& ctx) {
    float size = 0;
    fieldio::read(v, size, ctx);
    // Written as a negated test so that NaN fails too; size <= 0 would let it through.
    if (!(size > 0)) ctx.fail("expected a positive character size, got " + v.dump());
    t.setCharacterSize(size);
  });
  f.custom("anchor", [](TextMesh& t, const json& v, FieldContext& ctx) {
    t.setAnchor(readSceneEnum<TextAnchor>(v, ctx, kAnchorNameList));
  });
  f.custom("alignment", [](TextMesh& t, const json& v, FieldContext& ctx) {
    t.setAlignment(readSceneEnum<TextAlignment>(v, ctx, kAlignmentNames));
  });
  f.custom("color", [](TextMesh& t, const json& v, FieldContext& ctx) {
    Color c;
    fieldio::read(v, c, ctx);
    t.setColor(c);
  });
  f.custom("font", [](TextMesh& t, const json& v, FieldContext& ctx) {
    std::string s;
    fieldio::read(v, s, ctx);
    if (s.empty()) ctx.fail("expected a font name, got an empty string");
    t.setFont(std::move(s));
  });
}

// Needs sortedUnique to be sorted and free of repeats already, as set_union does, and leaves it
// so. With "AC" in it, the text "BAB" plus a newline gives found "BAB", then "AB", and the merged
// result "ABC".
void addTextCharacters(std::string_view utf8, std::u32string& sortedUnique) {
  std::u32string found;
  for (size_t i = 0; i < utf8.size();) {
    // decodeUtf8 moves i past the bytes it read; the loop has no other step.
    char32_t cp = decodeUtf8(utf8, i);
    bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
    if (!control) found.push_back(cp);
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  // The union goes to a separate string because set_union's output must not overlap its inputs.
  std::u32string merged;
  std::set_union(sortedUnique.begin(), sortedUnique.end(), found.begin(), found.end(), std::back_inserter(merged));
  sortedUnique = std::move(merged);
}

std::u32string textMeshCharacters(const World& world) {
  std::vector<TextMesh*> meshes;
  world.collect(meshes);
  std::u32string chars;
  // Each text merges into the same set, so a character used by several meshes appears once. A
  // world without text meshes gives an empty string.
  for (const TextMesh* t : meshes) addTextCharacters(t->text(), chars);
  return chars;
}

}  // namespace gm
