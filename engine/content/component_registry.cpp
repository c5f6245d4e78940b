/*
 * Looks up component types by name and, in fieldio, converts JSON values into typed fields. The
 * overload of read is chosen by the type of the output; the float-based ones share number and
 * floats, and those that name an object or template share reference. A value of the wrong shape
 * goes to ctx.fail, and the conversions after such a check are written for values that passed it.
 */
#include "engine/content/component_registry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gm {

// The pointer aims into types_, so it is good only while that entry stays in the registry. An
// unknown name gives null.
const ComponentType* ComponentRegistry::find(std::string_view name) const {
  auto it = types_.find(std::string(name));
  return it == types_.end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentRegistry::names() const {
  std::vector<std::string> n;
  for (auto& [k, v] : types_) n.push_back(k);
  // Sorting makes the result independent of the order in which types_ iterates.
  std::sort(n.begin(), n.end());
  return n;
}

namespace fieldio {

namespace {
float number(const nlohmann::json& v, FieldContext& ctx, const char* what) {
  if (!v.is_number()) ctx.fail(std::string("expected ") + what + ", got " + v.dump());
  const double d = v.get<double>();
  // Written as a negated <= so that NaN, which compares false with everything, is refused too.
  // 1e39 is a fine double but lies above the float maximum of about 3.4e38, so it is stopped
  // before the cast.
  if (!(std::fabs(d) <= double(std::numeric_limits<float>::max())))
    ctx.fail(std::string("expected ") + what + " within the range of a float, got " + v.dump());
  return float(d);
}
// out must point at n floats in a row; callers pass the first member of a vector or colour and
// count on the others following it in order. The length must be exactly n.
void floats(const nlohmann::json& v, float* out, size_t n, FieldContext& ctx, const char* what) {
  if (!v.is_array() || v.size() != n) ctx.fail(std::string("expected ") + what + ", got " + v.dump());
  for (size_t i = 0; i < n; ++i) out[i] = number(v[i], ctx, what);
}
// Exactly one member is allowed, so an extra key beside the expected one is refused. The result
// refers to the string inside v and must not outlive it.
const std::string& reference(const nlohmann::json& v, const char* key, FieldContext& ctx) {
  if (!v.is_object() || !v.contains(key) || !v[key].is_string() || v.size() != 1)
    ctx.fail(std::string("expected {\"") + key + "\": \"...\"}, got " + v.dump());
  return v[key].get_ref<const std::string&>();
}
}  // namespace

void read(const nlohmann::json& v, int& out, FieldContext& ctx) {
  // Goes by how the number is stored, not its value: 3.0 is held as floating point and refused,
  // although it is whole.
  if (!v.is_number_integer()) ctx.fail("expected a whole number, got " + v.dump());
  // Read unsigned values as such: the largest ones would wrap to negatives.
  if (v.is_number_unsigned() ? v.get<uint64_t>() > uint64_t(INT32_MAX)
                             : v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX)
    ctx.fail("number out of the 32-bit range: " + v.dump());
  // Only values that fit get here: 2147483647 passes the check above and 2147483648 does not, so
  // the narrowing loses nothing.
  out = int(v.get<int64_t>());
}
void read(const nlohmann::json& v, float& out, FieldContext& ctx) { out = number(v, ctx, "a number"); }
void read(const nlohmann::json& v, bool& out, FieldContext& ctx) {
  if (!v.is_boolean()) ctx.fail("expected true or false, got " + v.dump());
  out = v.get<bool>();
}
void read(const nlohmann::json& v, std::string& out, FieldContext& ctx) {
  if (!v.is_string()) ctx.fail("expected a string, got " + v.dump());
  out = v.get<std::string>();
}
void read(const nlohmann::json& v, Vec2& out, FieldContext& ctx) { floats(v, &out.x, 2, ctx, "[x, y]"); }
void read(const nlohmann::json& v, Vec3& out, FieldContext& ctx) { floats(v, &out.x, 3, ctx, "[x, y, z]"); }
void read(const nlohmann::json& v, Color& out, FieldContext& ctx) {
  if (v.is_string()) {
    // "#rrggbb" or "#rrggbbaa"
    if (!parseHexColor(v.get_ref<const std::string&>(), out))
      ctx.fail("expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b(, a)], got " + v.dump());
    return;
  }
  // [1, 0, 0] becomes 1, 0, 0 with alpha 1. Anything else falls to the last read, which refuses
  // all but an array of four.
  if (v.is_array() && v.size() == 3) {
    floats(v, &out.r, 3, ctx, "[r, g, b]");
    out.a = 1;
    return;
  }
  floats(v, &out.r, 4, ctx, "a colour \"#rrggbb\" or [r, g, b(, a)]");
}
void read(const nlohmann::json& v, Quat& out, FieldContext& ctx) {
  Vec3 e;
  floats(v, &e.x, 3, ctx, "Euler angles [x, y, z] in degrees");
  out = Quat::euler(e);
}
void read(const nlohmann::json& v, GameObject*& out, FieldContext& ctx) {
  out = nullptr;
  if (v.is_null()) return;
  // The callback holds out by reference, so the field must still be at the same address when it
  // runs; until then the field is null.
  ctx.resolveObject(reference(v, "object", ctx), [&out](GameObject* o) { out = o; });
}
void read(const nlohmann::json& v, Transform*& out, FieldContext& ctx) {
  out = nullptr;
  if (v.is_null()) return;
  // The JSON names an object, and the field gets its transform. The callback dereferences o, so it
  // needs a real object, where the GameObject reader would merely store a null.
  ctx.resolveObject(reference(v, "object", ctx), [&out](GameObject* o) { out = &o->transform(); });
}
void read(const nlohmann::json& v, const ObjectTemplate*& out, FieldContext& ctx) {
  out = nullptr;
  if (v.is_null()) return;
  const std::string& name = reference(v, "template", ctx);
  // Looked up at once, without a callback, so ctx must already know the template when this field
  // is read.
  out = ctx.findTemplate(name);
  if (!out) ctx.fail("no template named \"" + name + "\"");
}
void read(const nlohmann::json& v, MeshPtr& out, FieldContext& ctx) {
  if (v.is_null()) {
    out = nullptr;
    return;
  }
  // Only the presence of "shape" is checked here; the whole recipe, other keys included, goes on
  // to ctx.mesh.
  if (!v.is_object() || !v.contains("shape")) ctx.fail("expected a shape recipe {\"shape\": ...}, got " + v.dump());
  out = ctx.mesh(v);
}

}  // namespace fieldio
}  // namespace gm
