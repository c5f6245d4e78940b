/*
 * Holds settings as a flat map from dotted key to JSON value, with a second map of rules saying
 * what each key accepts. fromJson fills the values; environment and command-line overrides then go
 * through assign, which parses the text by the type of the value already there. problem is the one
 * place a rule is applied, both when it is declared and after each override, so declarations and
 * overrides may come in either order.
 */
#include "engine/content/settings.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "engine/content/content_error.h"

namespace gm {

using nlohmann::json;

namespace {
void flatten(const json& j, const std::string& prefix, std::map<std::string, json>& out, const std::string& file) {
  for (auto& [k, v] : j.items()) {
    // Nested names join with dots: {"audio": {"volume": 1}} is stored as "audio.volume". An empty
    // object adds no setting, while null and arrays are refused below.
    std::string key = prefix.empty() ? k : prefix + "." + k;
    if (v.is_object()) {
      flatten(v, key, out, file);
    } else if (v.is_string() || v.is_number() || v.is_boolean()) {
      out[key] = v;
    } else {
      throw ContentError(file + ": /" + key + ": a setting is a string, a number or true/false");
    }
  }
}
}  // namespace

Settings Settings::fromJson(const json& j, const std::string& file) {
  if (!j.is_object()) throw ContentError(file + ": expected an object of settings");
  Settings s;
  s.file_ = file;
  flatten(j, "", s.values_, file);
  return s;
}

std::string Settings::environmentName(std::string_view key) {
  std::string n = "GLENMARROW_";
  // "audio.volume" becomes GLENMARROW_AUDIO_VOLUME. Keys that differ only in case or punctuation
  // share one variable. The cast matters because isalnum and toupper are undefined for negative
  // char values.
  for (char c : key) n += std::isalnum(static_cast<unsigned char>(c)) ? char(std::toupper(static_cast<unsigned char>(c))) : '_';
  return n;
}

void Settings::applyEnvironment(const std::function<const char*(const char*)>& getenv) {
  for (auto& [key, value] : values_) {
    std::string name = environmentName(key);
    // assign writes to a key that already exists, so the map being iterated gains no entries.
    if (const char* v = getenv(name.c_str())) assign(key, v, "environment variable " + name);
  }
}

void Settings::applyOverride(std::string_view a) {
  size_t eq = a.find('=');
  // The first '=' splits the text, so a value may itself contain '='. An empty key is refused
  // here, but an empty value goes on to assign.
  if (eq == std::string_view::npos || eq == 0)
    throw std::invalid_argument("--set expects key=value, got \"" + std::string(a) + "\"");
  std::string key(a.substr(0, eq));
  if (!has(key)) throw std::invalid_argument("--set " + key + ": no such setting in settings.json");
  assign(key, a.substr(eq + 1), "--set " + key);
}

void Settings::set(std::string_view key, json value) { values_[std::string(key)] = std::move(value); }

std::string Settings::problem(const std::string& key) const {
  auto rule = rules_.find(key);
  auto value = values_.find(key);
  // A key without a rule, or a rule without a value, counts as fine, so a reader may declare a
  // setting the file leaves out.
  if (rule == rules_.end() || value == values_.end()) return {};
  const json& v = value->second;
  const Rule& r = rule->second;
  if (r.isSwitch) return v.is_boolean() ? "" : "expected true or false";
  if (r.text) {
    if (!v.is_string()) return "expected text";
    std::string expected = r.text(v.get_ref<const std::string&>());
    return expected.empty() ? "" : "expected " + expected;
  }
  std::ostringstream range;
  range << "expected a number from " << r.min << " to " << r.max;
  if (!v.is_number()) return range.str();
  const double d = v.is_number_unsigned()  ? double(v.get<uint64_t>())
                   : v.is_number_integer() ? double(v.get<int64_t>())
                                           : v.get<double>();
  // Both ends are inclusive. The test is phrased as "inside the range" so that NaN, which fails
  // every comparison, is refused.
  return d >= r.min && d <= r.max ? "" : range.str();
}

void Settings::declareNumber(std::string_view key, double min, double max) {
  rules_[std::string(key)] = Rule{min, max, nullptr};
  // A non-empty problem means the key has a value, so the lookup for the message can't insert one.
  if (std::string p = problem(std::string(key)); !p.empty())
    throw ContentError(file_ + ": /" + std::string(key) + ": " + p + ", got " + values_[std::string(key)].dump());
}

void Settings::declareText(std::string_view key, TextCheck check) {
  rules_[std::string(key)] = Rule{0, 0, std::move(check)};
  if (std::string p = problem(std::string(key)); !p.empty())
    throw ContentError(file_ + ": /" + std::string(key) + ": " + p + ", got " + values_[std::string(key)].dump());
}

void Settings::assign(const std::string& key, std::string_view text, const std::string& source) {
  json& cur = values_[key];
  const json previous = cur;
  // strtoll and strtod need terminated text, which a string_view doesn't promise.
  const std::string t(text);
  auto refuse = [&](const char* expected) {
    throw std::invalid_argument(source + ": \"" + t + "\": expected " + expected);
  };
  if (cur.is_boolean()) {
    if (t == "true" || t == "1") cur = true;
    else if (t == "false" || t == "0") cur = false;
    else refuse("true or false");
  } else if (cur.is_number_integer()) {
    // This branch follows how the file wrote the number: a setting given as 5 refuses "7.5",
    // because strtoll stops at the dot, while one given as 5.0 takes it.
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    // Empty text has its own test because strtoll would return 0 with end at the terminator. errno
    // is cleared beforehand since a successful call leaves an old ERANGE in place.
    if (t.empty() || *end != '\0' || errno == ERANGE) refuse("a whole number");
    cur = v;
  } else if (cur.is_number()) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(t.c_str(), &end);
    if (t.empty() || *end != '\0' || errno == ERANGE) refuse("a number");
    cur = v;
  } else {
    cur = t;
  }
  if (std::string p = problem(key); !p.empty()) {
    cur = previous;  // a refused override changes nothing
    throw std::invalid_argument(source + ": \"" + t + "\": " + p);
  }
}

std::string Settings::getString(std::string_view key, std::string_view fallback) const {
  auto it = values_.find(std::string(key));
  if (it == values_.end()) return std::string(fallback);
  // Other types come back as their JSON text, so true reads as "true".
  return it->second.is_string() ? it->second.get<std::string>() : it->second.dump();
}

int Settings::getInt(std::string_view key, int fallback) const {
  auto it = values_.find(std::string(key));
  // A fractional value is truncated towards zero, so 2.7 reads as 2; a value that isn't a number
  // gives the fallback.
  return it != values_.end() && it->second.is_number() ? it->second.get<int>() : fallback;
}

float Settings::getFloat(std::string_view key, float fallback) const {
  auto it = values_.find(std::string(key));
  return it != values_.end() && it->second.is_number() ? it->second.get<float>() : fallback;
}

bool Settings::getBool(std::string_view key, bool fallback) const {
  auto it = values_.find(std::string(key));
  return it != values_.end() && it->second.is_boolean() ? it->second.get<bool>() : fallback;
}

}  // namespace gm
