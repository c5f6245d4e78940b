// Settings: content/settings.json (a flat object, or nested objects whose keys
// join with '.'), overridden by environment variables GLENMARROW_<KEY> (key
// upper-cased, every other character '_') and then by command-line
// "--set key=value". Nothing is compiled in; an override must name a known
// key and match its type. Whoever reads a setting declares what it accepts
// (a numeric range, or a check of the text); the file's value and every
// override are held to it.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace gm {

class Settings {
 public:
  Settings() = default;
  // Throws ContentError naming the file and key.
  static Settings fromJson(const nlohmann::json& j, const std::string& file);
  void applyEnvironment(const std::function<const char*(const char*)>& getenv);
  // "key=value"; throws std::invalid_argument with a message saying what is wrong.
  void applyOverride(std::string_view assignment);
  void set(std::string_view key, nlohmann::json value);

  // What a setting accepts. Declaring checks the current value (a bad one in
  // the file throws ContentError); later overrides are checked on arrival.
  // A text check returns an empty string when the text is fine, else what is
  // expected ("an http or https address").
  using TextCheck = std::function<std::string(std::string_view)>;
  void declareNumber(std::string_view key, double min, double max);
  void declareText(std::string_view key, TextCheck check);
  // true or false: the type check is the whole rule.
  void declareSwitch(std::string_view key) { rules_[std::string(key)] = Rule{0, 0, nullptr, true}; }
  bool declared(std::string_view key) const { return rules_.count(std::string(key)) > 0; }

  bool has(std::string_view key) const { return values_.count(std::string(key)) > 0; }
  std::string getString(std::string_view key, std::string_view fallback = "") const;
  int getInt(std::string_view key, int fallback = 0) const;
  float getFloat(std::string_view key, float fallback = 0) const;
  bool getBool(std::string_view key, bool fallback = false) const;
  const std::map<std::string, nlohmann::json>& all() const { return values_; }
  static std::string environmentName(std::string_view key);

 private:
  struct Rule {
    double min = 0, max = 0;
    TextCheck text;  // set for text settings
    bool isSwitch = false;
  };
  void assign(const std::string& key, std::string_view text, const std::string& source);
  // What is wrong with the key's value under its rule; empty when fine.
  std::string problem(const std::string& key) const;
  std::map<std::string, nlohmann::json> values_;
  std::map<std::string, Rule> rules_;
  std::string file_ = "settings.json";
};

}  // namespace gm
