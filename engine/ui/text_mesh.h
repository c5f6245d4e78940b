// Text placed in the scene (score labels, signs). The renderer lays it out
// from a baked glyph atlas of `font`; every change takes a new version stamp
// so the layout is redone only when something changed.
//
// Scene values: "text", "fontSize" (0 = the font's own size), "characterSize",
// "anchor" ("UpperLeft" ... "LowerRight"), "alignment" ("Left", "Center",
// "Right"), "color", "font".
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "engine/ui/scene_enum.h"

namespace gm {

// Which point of the text block sits at the object's position.
enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};
// How lines of different width line up within the block.
enum class TextAlignment { Left, Center, Right };

class TextMesh : public Component {
  GM_COMPONENT(TextMesh)

 public:
  static constexpr std::string_view kDefaultFont = "DejaVuSans-Bold";

  TextMesh();

  const std::string& text() const { return text_; }
  // UTF-8. Setting the same text again is not a change.
  void setText(std::string_view text);
  // Room for a text of this many bytes, so a text shown later allocates nothing.
  void reserveText(size_t bytes) { text_.reserve(bytes); }
  int fontSize() const { return fontSize_; }
  void setFontSize(int size);
  float characterSize() const { return characterSize_; }
  void setCharacterSize(float size);
  TextAnchor anchor() const { return anchor_; }
  void setAnchor(TextAnchor anchor);
  TextAlignment alignment() const { return alignment_; }
  void setAlignment(TextAlignment alignment);
  Color color() const { return color_; }
  void setColor(Color color);
  const std::string& font() const { return font_; }
  void setFont(std::string font);

  uint64_t version() const { return version_; }

  static void describe(FieldSet<TextMesh>& f);

 private:
  template <class T>
  void change(T& member, T value);

  std::string text_;
  int fontSize_ = 0;
  float characterSize_ = 1;
  TextAnchor anchor_ = TextAnchor::UpperLeft;
  TextAlignment alignment_ = TextAlignment::Left;
  Color color_{};
  std::string font_{kDefaultFont};
  uint64_t version_;
};

// The scene names of the anchors and alignments, for other components that use them.
std::span<const SceneEnumName<TextAnchor>> textAnchorNames();
std::span<const SceneEnumName<TextAlignment>> textAlignmentNames();

// Every character shown by the world's text meshes (active or not, since they
// may be shown later), as sorted Unicode code points without repeats and
// without control characters: what a glyph atlas must hold. Bytes that are not
// valid UTF-8 count as U+FFFD.
std::u32string textMeshCharacters(const World& world);
// The same for one string.
void addTextCharacters(std::string_view utf8, std::u32string& sortedUnique);

}  // namespace gm
