// Reads the values of one shape recipe (a JSON object) with errors that name
// the file, the JSON path and what was expected, e.g.
//   templates/Coin.json: /components/1/mesh/radius: expected a positive number, got -1
// Every key read is remembered, so a misspelt key is reported instead of
// silently falling back to a default.
#pragma once
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/math.h"

namespace gm {

class RecipeFields {
 public:
  // `where` is "file: /json/path" of the recipe itself; it must be an object.
  RecipeFields(const nlohmann::json& recipe, std::string where);

  const std::string& where() const { return where_; }
  // "file: /json/path/key".
  std::string whereOf(std::string_view key) const;
  [[noreturn]] void fail(std::string_view key, const std::string& expected) const;

  bool has(std::string_view key) const { return recipe_.contains(key); }
  // The raw value; the key must exist.
  const nlohmann::json& raw(std::string_view key);
  // The raw value, or null when the recipe leaves it out.
  const nlohmann::json* optional(std::string_view key) { return lookup(key); }

  float positive(std::string_view key, float fallback);
  float nonNegative(std::string_view key, float fallback);
  int count(std::string_view key, int min, int max, int fallback);
  Vec3 vec3(std::string_view key, Vec3 fallback);
  // A number (the same on every axis) or a list; every part above zero.
  Vec3 size3(std::string_view key, Vec3 fallback);
  Vec2 size2(std::string_view key, Vec2 fallback);
  Color color(std::string_view key, Color fallback);
  // One of `options`; the message lists them.
  std::string choice(std::string_view key, std::initializer_list<std::string_view> options, std::string_view fallback);

  // Fails on the first key that was never asked for; `owner` names what the
  // keys belong to ("a \"box\" shape") and the message lists the known keys.
  void rejectUnread(std::string_view owner) const;

 private:
  const nlohmann::json* lookup(std::string_view key);

  const nlohmann::json& recipe_;
  std::string where_;
  std::set<std::string, std::less<>> asked_;  // looked up, present or not
};

// A colour from "#rrggbb", "#rrggbbaa", [r, g, b] or [r, g, b, a] (0..1);
// false when the value is none of those.
bool parseRecipeColor(const nlohmann::json& v, Color& out);

}  // namespace gm
