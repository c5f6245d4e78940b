/*
 * Turns the values of one JSON object into checked floats, vectors, colours and choices. The typed
 * readers go through lookup(), which notes the key and finds its value. An absent key yields the
 * caller's fallback unchecked, while a present but unsuitable value ends in fail(), which throws
 * with the path. Once the caller has asked for everything it understands, rejectUnread() compares
 * the recipe's keys with those noted.
 */
#include "engine/shapes/recipe_fields.h"

#include <array>

#include "engine/content/content_error.h"
#include "engine/content/json_pointer.h"

namespace gm {

using nlohmann::json;

namespace {

// Keeps error messages short: text over 60 bytes is cut to 57 plus three dots, so 60 at most.
std::string shown(const json& v) {
  std::string s = v.dump();
  return s.size() > 60 ? s.substr(0, 57) + "..." : s;
}

// A size: one positive number for every axis, or a list of N positive numbers.
template <size_t N>
std::array<float, N> positiveParts(const RecipeFields& f, std::string_view key, const json& v, const char* expected) {
  std::array<float, N> parts;
  if (v.is_number()) {
    const float s = v.get<float>();
    // Written as a negation so that NaN fails too. The test is on the float, so a number too small
    // for one, such as 1e-60, becomes 0 and is refused.
    if (!(s > 0)) f.fail(key, expected);
    parts.fill(s);
    return parts;
  }
  if (!v.is_array() || v.size() != N) f.fail(key, expected);
  for (size_t i = 0; i < N; ++i) {
    if (!v[i].is_number() || !(v[i].get<float>() > 0)) f.fail(key, expected);
    parts[i] = v[i].get<float>();
  }
  return parts;
}

}  // namespace

bool parseRecipeColor(const json& v, Color& out) {
  if (v.is_string()) {
    return parseHexColor(v.get_ref<const std::string&>(), out);
  }
  if (!v.is_array() || (v.size() != 3 && v.size() != 4)) return false;
  // Alpha stays 1 when the list has only three entries.
  float parts[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_number()) return false;
    parts[i] = v[i].get<float>();
  }
  out = {parts[0], parts[1], parts[2], parts[3]};
  return true;
}

// Keeps a reference to the recipe, not a copy, so the JSON must outlive this object. The message
// uses where_ because the parameter has already been moved from.
RecipeFields::RecipeFields(const json& recipe, std::string where) : recipe_(recipe), where_(std::move(where)) {
  if (!recipe_.is_object())
    throw ContentError(where_ + ": expected a shape recipe {\"shape\": ...}, got " + shown(recipe_));
}

std::string RecipeFields::whereOf(std::string_view key) const {
  // A recipe at the file's root has the path "/"; avoid "//key".
  bool rootPath = !where_.empty() && where_.back() == '/';
  return where_ + (rootPath ? "" : "/") + jsonPointerToken(key);
}

void RecipeFields::fail(std::string_view key, const std::string& expected) const {
  std::string message = whereOf(key) + ": expected " + expected;
  // A missing key has no value to show, so the message then ends after what was expected.
  if (auto it = recipe_.find(key); it != recipe_.end()) message += ", got " + shown(*it);
  throw ContentError(message);
}

const json* RecipeFields::lookup(std::string_view key) {
  // Noted before the search, so an optional key that is absent still appears among the known ones
  // in rejectUnread().
  asked_.insert(std::string(key));
  auto it = recipe_.find(key);
  return it == recipe_.end() ? nullptr : &*it;
}

const json& RecipeFields::raw(std::string_view key) {
  const json* v = lookup(key);
  if (!v) throw ContentError(whereOf(key) + ": missing (required here)");
  return *v;
}

float RecipeFields::positive(std::string_view key, float fallback) {
  const json* v = lookup(key);
  if (!v) return fallback;
  if (!v->is_number() || !(v->get<float>() > 0)) fail(key, "a positive number");
  return v->get<float>();
}

float RecipeFields::nonNegative(std::string_view key, float fallback) {
  const json* v = lookup(key);
  if (!v) return fallback;
  if (!v->is_number() || !(v->get<float>() >= 0)) fail(key, "a number of zero or more");
  return v->get<float>();
}

int RecipeFields::count(std::string_view key, int min, int max, int fallback) {
  const json* v = lookup(key);
  if (!v) return fallback;
  std::string expected = "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
  // A number written as 12.0 is stored as floating point and is refused here, even though its
  // value is whole.
  if (!v->is_number_integer()) fail(key, expected);
  // Compared at 64 bits before narrowing: 4294967308 would turn into 12 as a 32-bit int and pass
  // the range check.
  auto n = v->get<int64_t>();
  if (n < min || n > max) fail(key, expected);
  return int(n);
}

Vec3 RecipeFields::vec3(std::string_view key, Vec3 fallback) {
  const json* v = lookup(key);
  if (!v) return fallback;
  // The array and length tests come first, so the indexing after them stays within bounds.
  if (!v->is_array() || v->size() != 3 || !(*v)[0].is_number() || !(*v)[1].is_number() || !(*v)[2].is_number())
    fail(key, "[x, y, z]");
  return {(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>()};
}

Vec3 RecipeFields::size3(std::string_view key, Vec3 fallback) {
  const json* v = lookup(key);
  if (!v) return fallback;
  auto p = positiveParts<3>(*this, key, *v, "a positive number or [x, y, z] of positive numbers");
  return {p[0], p[1], p[2]};
}

Vec2 RecipeFields::size2(std::string_view key, Vec2 fallback) {
  const json* v = lookup(key);
  if (!v) return fallback;
  auto p = positiveParts<2>(*this, key, *v, "a positive number or [width, height] of positive numbers");
  return {p[0], p[1]};
}

Color RecipeFields::color(std::string_view key, Color fallback) {
  const json* v = lookup(key);
  if (!v) return fallback;
  Color c;
  if (!parseRecipeColor(*v, c)) fail(key, "a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b(, a)]");
  return c;
}

// A value that is not a string falls through to the same error as an unlisted one. Nothing is
// returned after fail() because it always throws.
std::string RecipeFields::choice(std::string_view key, std::initializer_list<std::string_view> options,
                                 std::string_view fallback) {
  const json* v = lookup(key);
  if (!v) return std::string(fallback);
  if (v->is_string()) {
    for (auto o : options)
      if (v->get_ref<const std::string&>() == o) return std::string(o);
  }
  std::string expected = "one of";
  for (auto o : options) expected += std::string(" \"") + std::string(o) + "\"";
  fail(key, expected);
}

// Call it last: a key that is read only afterwards would be reported as unknown. It throws at the
// first such key, listing the noted keys in sorted order.
void RecipeFields::rejectUnread(std::string_view owner) const {
  for (auto it = recipe_.begin(); it != recipe_.end(); ++it) {
    if (asked_.count(it.key())) continue;
    std::string known;
    for (const auto& k : asked_) known += (known.empty() ? "" : ", ") + k;
    throw ContentError(whereOf(it.key()) + ": unknown setting for " + std::string(owner) + " (known: " + known + ")");
  }
}

}  // namespace gm
