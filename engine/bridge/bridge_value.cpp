/*
 * Maps a bridge value to its type tag, a tag to its printed name, and a value to log text.
 * describeBridgeValue picks its branch through bridgeTypeOf, so its std::get calls match the
 * alternative held as long as the tags follow the variant's order.
 */
#include "engine/bridge/bridge_value.h"

#include <cstdio>

namespace gm {

// The case numbers are positions in the BridgeValue variant, so reordering its alternatives means
// renumbering here. The monostate at 0 falls to None.
BridgeType bridgeTypeOf(const BridgeValue& value) {
  switch (value.index()) {
    case 1: return BridgeType::Bool;
    case 2: return BridgeType::Int;
    case 3: return BridgeType::Float;
    case 4: return BridgeType::String;
    default: return BridgeType::None;
  }
}

std::string_view bridgeTypeName(BridgeType type) {
  switch (type) {
    case BridgeType::None: return "none";
    case BridgeType::Bool: return "bool";
    case BridgeType::Int: return "int";
    case BridgeType::Float: return "float";
    case BridgeType::String: return "string";
    case BridgeType::Any: return "any";
  }
  return "?";
}

namespace {
std::string quoted(const std::string& text) {
  std::string out = "\"";
  // Read as unsigned so that bytes from 0x80 up, as in UTF-8 text, are not taken for negative
  // control codes.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}
}  // namespace

std::string describeBridgeValue(const BridgeValue& value) {
  switch (bridgeTypeOf(value)) {
    case BridgeType::Bool: return std::get<bool>(value) ? "true" : "false";
    case BridgeType::Int: return std::to_string(std::get<int>(value));
    case BridgeType::Float: {
      char buf[32];
      // %g keeps six significant digits: 1.5 stays 1.5, but 1234567 prints as 1.23457e+06.
      std::snprintf(buf, sizeof buf, "%g", static_cast<double>(std::get<float>(value)));
      return buf;
    }
    case BridgeType::String: return quoted(std::get<std::string>(value));
    default: return "none";
  }
}

}  // namespace gm
