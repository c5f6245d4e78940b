// Scene values that the shop items of both interface variants read the same
// way: the character's material by name and a powerup by name or number.
#pragma once
#include <nlohmann/json.hpp>

#include "engine/content/component_registry.h"
#include "engine/ui/material.h"

namespace gm {

// The shared material of that name in the material library.
void readCharacterMaterial(const nlohmann::json& v, MaterialPtr& out, FieldContext& ctx);
// "Magnetism", "Ghost", "Currency" or 0, 1, 2.
void readPowerupKind(const nlohmann::json& v, int& out, FieldContext& ctx);

}  // namespace gm
