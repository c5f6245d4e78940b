// Enum values in scenes are written as names ("MiddleCenter", "SolidColor");
// matching ignores case, spaces, '_' and '-', and a wrong name lists the valid ones.
#pragma once
#include <cctype>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/content/component_registry.h"

namespace gm {

template <class E>
struct SceneEnumName {
  std::string_view name;
  E value;
};

inline std::string foldSceneName(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '_' && c != '-') out += char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

template <class E>
E readSceneEnum(const nlohmann::json& v, FieldContext& ctx, std::span<const SceneEnumName<E>> names) {
  if (v.is_string()) {
    std::string folded = foldSceneName(v.get_ref<const std::string&>());
    for (const auto& n : names)
      if (foldSceneName(n.name) == folded) return n.value;
  }
  std::string expected;
  for (const auto& n : names) expected += (expected.empty() ? "\"" : ", \"") + std::string(n.name) + "\"";
  ctx.fail("expected one of " + expected + ", got " + v.dump());
}

}  // namespace gm
