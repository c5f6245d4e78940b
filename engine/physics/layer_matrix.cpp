/*
 * Keeps one 32-bit row per layer, where bit b of row a says whether the two interact, and fills
 * rows and names from JSON. Changing a pair writes both rows, so a lookup gives the same answer in
 * either order. Loading works on a separate matrix, names before pairs because a pair may refer to
 * a name, and assigns it over this one only once the whole file has passed.
 */
#include "engine/physics/layer_matrix.h"

#include <stdexcept>

#include "engine/content/content_error.h"

namespace gm {

void LayerMatrix::check(int layer) {
  if (layer < 0 || layer >= kLayers)
    throw std::out_of_range("physics layer " + std::to_string(layer) + " is outside 0..31");
}

// Both layers are checked before either row is touched, as they serve as array indices and shift
// counts. For 9 and 10, bit 10 of row 9 and bit 9 of row 10 change.
void LayerMatrix::setInteract(int a, int b, bool interact) {
  check(a);
  check(b);
  if (interact) {
    rows_[a] |= 1u << b;
    rows_[b] |= 1u << a;
  } else {
    rows_[a] &= ~(1u << b);
    rows_[b] &= ~(1u << a);
  }
}

bool LayerMatrix::interact(int a, int b) const {
  check(a);
  check(b);
  return (rows_[a] >> b) & 1u;
}

const std::string& LayerMatrix::name(int layer) const {
  check(layer);
  return names_[layer];
}

// Unnamed layers hold an empty string and are skipped, so searching for an empty name gives -1.
int LayerMatrix::layerNamed(std::string_view name) const {
  for (int i = 0; i < kLayers; ++i)
    if (!names_[i].empty() && names_[i] == name) return i;
  return -1;
}

namespace {

[[noreturn]] void fail(std::string_view source, const std::string& path, const std::string& what) {
  throw ContentError(std::string(source) + ": " + path + ": " + what);
}

int layerNumber(std::string_view source, const std::string& path, const std::string& text) {
  // At most two digits, so std::stoi cannot overflow. "07" gives 7, while "", "-1" and "100"
  // become -1 and fail the range check below.
  bool digits = !text.empty() && text.size() <= 2;
  for (char ch : text) digits = digits && ch >= '0' && ch <= '9';
  int n = digits ? std::stoi(text) : -1;
  if (n < 0 || n >= LayerMatrix::kLayers) fail(source, path, "expected a layer number 0..31, got \"" + text + "\"");
  return n;
}

}  // namespace

void LayerMatrix::load(const nlohmann::json& file, std::string_view source) {
  if (!file.is_object()) fail(source, "/", "expected an object with \"layerNames\" and \"ignore\"");
  // Starts with every pair interacting and no names, which is what an omitted key leaves in place.
  LayerMatrix next;
  for (auto it = file.begin(); it != file.end(); ++it)
    if (it.key() != "layerNames" && it.key() != "ignore")
      fail(source, "/" + it.key(), "unknown key (expected \"layerNames\" or \"ignore\")");

  if (auto names = file.find("layerNames"); names != file.end()) {
    if (!names->is_object()) fail(source, "/layerNames", "expected an object of layer number to name");
    for (auto it = names->begin(); it != names->end(); ++it) {
      const std::string path = "/layerNames/" + it.key();
      int layer = layerNumber(source, path, it.key());
      if (!it->is_string() || it->get<std::string>().empty()) fail(source, path, "expected a non-empty name");
      std::string name = it->get<std::string>();
      int other = next.layerNamed(name);
      if (other >= 0) fail(source, path, "\"" + name + "\" already names layer " + std::to_string(other));
      next.names_[layer] = std::move(name);
    }
  }

  if (auto ignore = file.find("ignore"); ignore != file.end()) {
    if (!ignore->is_array()) fail(source, "/ignore", "expected a list of layer pairs");
    for (size_t i = 0; i < ignore->size(); ++i) {
      const nlohmann::json& pair = (*ignore)[i];
      const std::string path = "/ignore/" + std::to_string(i);
      if (!pair.is_array() || pair.size() != 2) fail(source, path, "expected a pair of layers, e.g. [9, 10]");
      int layers[2];
      for (size_t k = 0; k < 2; ++k) {
        const nlohmann::json& v = pair[k];
        const std::string at = path + "/" + std::to_string(k);
        if (v.is_number_integer()) {
          // Range-checked before narrowing to int: 4294967297 is rejected rather than turning into
          // layer 1.
          long long n = v.get<long long>();
          if (n < 0 || n >= kLayers) fail(source, at, "layer " + std::to_string(n) + " is outside 0..31");
          layers[k] = int(n);
        } else if (v.is_string()) {
          // A string is only looked up as a name: "9" does not mean layer 9.
          layers[k] = next.layerNamed(v.get<std::string>());
          if (layers[k] < 0) fail(source, at, "no layer is named \"" + v.get<std::string>() + "\" in layerNames");
        } else {
          fail(source, at, "expected a layer number or a layer name, got " + v.dump());
        }
      }
      // A pair such as [9, 9] stops a layer from interacting with itself.
      next.setInteract(layers[0], layers[1], false);
    }
  }
  *this = std::move(next);
}

}  // namespace gm
