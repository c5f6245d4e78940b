// Which of the 32 object layers touch each other (sensors only report pairs
// whose layers interact), plus the layers' names. Everything interacts until
// told otherwise. The content file content/physics.json reads:
//
//   { "layerNames": { "0": "Default", "9": "Ground" },
//     "ignore": [ [9, 10], ["Ground", "Pickup"] ] }
//
// Both keys are optional; a pair names layers by number or by a name from
// layerNames. Loading replaces everything, and a file with an error changes
// nothing.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace gm {

class LayerMatrix {
 public:
  static constexpr int kLayers = 32;

  LayerMatrix() { rows_.fill(~0u); }

  // Layers outside 0..31 throw std::out_of_range.
  void setInteract(int a, int b, bool interact);
  bool interact(int a, int b) const;
  // Bit b set when layer b interacts with `layer` (no range check: hot path).
  uint32_t row(int layer) const { return rows_[layer]; }

  const std::string& name(int layer) const;
  // -1 when no layer has that name.
  int layerNamed(std::string_view name) const;

  // Errors are ContentError naming `source` and the JSON path.
  void load(const nlohmann::json& file, std::string_view source);

 private:
  static void check(int layer);
  std::array<uint32_t, kLayers> rows_;
  std::array<std::string, kLayers> names_;
};

}  // namespace gm
