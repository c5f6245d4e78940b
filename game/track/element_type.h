// The kinds of element the generator places on the track.
#pragma once
#include <string_view>

#include "engine/content/component_registry.h"

namespace gm {

// There is no value 2.
enum class ElementType { SingleLaneObstacle = 0, MultiLaneObstacle = 1, Currency = 3, Powerup = 4, Null = 5 };

// A kind's frequency is its selection weight and sizes its pool (up to 11
// instances a unit), so it stays small.
constexpr int kMaxElementFrequency = 20;

// "SingleLaneObstacle", ... or the number; anything else is a content error.
void readElementType(const nlohmann::json& v, ElementType& out, FieldContext& ctx);
std::string_view elementTypeName(ElementType t);

}  // namespace gm
