/*
 * Turns the JSON values of a scene into the material and powerup number that shop items store, and
 * reports a value of the wrong kind through the field context.
 */
#include "game/ui/shop_item_fields.h"

#include <string>

namespace gm {

void readCharacterMaterial(const nlohmann::json& v, MaterialPtr& out, FieldContext& ctx) {
  if (!v.is_string()) ctx.fail("expected the name of a material");
  out = MaterialLibrary::global().getOrCreate(v.get<std::string>());
}

void readPowerupKind(const nlohmann::json& v, int& out, FieldContext& ctx) {
  // The position is the powerup's number, so "Currency" and 2 store the same value.
  static constexpr const char* kNames[] = {"Magnetism", "Ghost", "Currency"};
  // A number written as 1.0 is not an integer to the JSON library and ends in the failure below.
  if (v.is_number_integer()) {
    int n = v.get<int>();
    if (n < 0 || n > 2) ctx.fail("a powerup is 0 (Magnetism), 1 (Ghost) or 2 (Currency)");
    out = n;
    return;
  }
  if (v.is_string())
    for (int i = 0; i < 3; ++i)
      if (v.get<std::string>() == kNames[i]) {
        out = i;
        return;
      }
  ctx.fail("expected \"Magnetism\", \"Ghost\" or \"Currency\", got " + v.dump());
}

}  // namespace gm
