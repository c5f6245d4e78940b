/*
 * Maps element types to and from their spelling in content through one shared table, so a name
 * that is written out is also one that can be read back.
 */
#include "game/track/element_type.h"

#include <array>

namespace gm {

namespace {
constexpr std::array<std::pair<std::string_view, ElementType>, 5> kNames{{
    {"SingleLaneObstacle", ElementType::SingleLaneObstacle},
    {"MultiLaneObstacle", ElementType::MultiLaneObstacle},
    {"Currency", ElementType::Currency},
    {"Powerup", ElementType::Powerup},
    {"Null", ElementType::Null},
}};
}  // namespace

std::string_view elementTypeName(ElementType t) {
  for (auto& [name, value] : kNames)
    if (value == t) return name;
  return "?";
}

void readElementType(const nlohmann::json& v, ElementType& out, FieldContext& ctx) {
  if (v.is_string()) {
    for (auto& [name, value] : kNames)
      if (v.get_ref<const std::string&>() == name) {
        out = value;
        return;
      }
  } else if (v.is_number_integer()) {
    // Compared as 64-bit integers against the listed values, so 2 or a number far out of range
    // matches nothing and reaches the failure below instead of becoming an invalid enum value.
    for (auto& [name, value] : kNames)
      if (v.get<int64_t>() == int64_t(value)) {
        out = value;
        return;
      }
  }
  ctx.fail("expected an element type (SingleLaneObstacle, MultiLaneObstacle, Currency, Powerup, Null or 0, 1, 3, 4, 5), got " +
           v.dump());
}

}  // namespace gm
