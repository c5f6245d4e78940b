// Reading helpers shared by the clip and controller parsers: a JSON node that
// knows its file and JSON path, so every complaint reads
// "animations/prisoner.json: /clips/run/length: expected a number".
#pragma once
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content/content_error.h"

namespace gm::animjson {

class Node {
 public:
  Node(const nlohmann::json& value, std::string_view file, std::string path = {})
      : value_(&value), file_(file), path_(std::move(path)) {}

  const nlohmann::json& value() const { return *value_; }
  const std::string& path() const { return path_; }
  [[noreturn]] void fail(const std::string& what) const;

  // The member key (which must exist) or the list item i.
  Node member(std::string_view key) const;
  Node item(size_t i) const;
  bool has(std::string_view key) const { return value_->is_object() && value_->contains(std::string(key)); }

  void expectObject(std::string_view what) const;
  void expectArray(std::string_view what) const;
  // Rejects any member not listed: a misspelt key is an error, not a silent default.
  void allowOnly(std::initializer_list<std::string_view> keys) const;

  float number() const;
  bool boolean() const;
  const std::string& string() const;
  // [x, y, z] of numbers.
  bool isVec3() const;

 private:
  const nlohmann::json* value_;
  std::string_view file_;
  std::string path_;
};

nlohmann::json parseDocument(std::string_view text, std::string_view fileLabel);
// Reads a file shaped {"<section>": {"<name>": {...}, ...}, "comment": ...} and calls
// `read` with each entry's name and node, in name order.
void forEachNamedEntry(std::string_view text, std::string_view fileLabel, const std::string& section,
                       const std::function<void(const std::string& name, const Node& entry)>& read);
std::string readTextFile(const std::filesystem::path& file);
// The .json files of a folder, sorted by name so loading order never depends on the OS.
std::vector<std::filesystem::path> jsonFilesIn(const std::filesystem::path& folder);
// "animations/prisoner.json": the folder's own name and the file's, as content authors see them.
std::string contentLabel(const std::filesystem::path& folder, const std::filesystem::path& file);

}  // namespace gm::animjson
