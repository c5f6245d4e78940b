/*
 * Wraps parsed JSON in nodes that carry a file label and path, so that a wrong type is thrown as a
 * ContentError naming the exact spot. forEachNamedEntry() parses a text, checks its outer shape
 * and hands each entry to a reader, which descends with member() and item() and takes values
 * through the typed getters. Nodes own neither the document nor the label; both must outlive them.
 * The remaining functions list, read and label the files.
 */
#include "engine/anim/anim_json.h"
#include "engine/content/json_pointer.h"
#include "engine/content/json_text.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace gm::animjson {

using nlohmann::json;

void Node::fail(const std::string& what) const {
  throw ContentError(std::string(file_) + ": " + (path_.empty() ? std::string("/") : path_) + ": " + what);
}

// Check has() first: for a missing key, at() throws the JSON library's own exception, without file
// or path.
Node Node::member(std::string_view key) const {
  return Node(value_->at(std::string(key)), file_, path_ + "/" + jsonPointerToken(key));
}

Node Node::item(size_t i) const { return Node(value_->at(i), file_, path_ + "/" + std::to_string(i)); }

void Node::expectObject(std::string_view what) const {
  if (!value_->is_object()) fail("expected " + std::string(what));
}

void Node::expectArray(std::string_view what) const {
  if (!value_->is_array()) fail("expected " + std::string(what));
}

// Call expectObject() first, since it.key() throws on a list. Stops at the first unknown key and
// puts that key in the path, as in "/clps: unknown key (known: clips, comment)".
void Node::allowOnly(std::initializer_list<std::string_view> keys) const {
  for (auto it = value_->begin(); it != value_->end(); ++it) {
    if (std::find(keys.begin(), keys.end(), it.key()) != keys.end()) continue;
    std::string known;
    for (std::string_view k : keys) known += (known.empty() ? "" : ", ") + std::string(k);
    Node(it.value(), file_, path_ + "/" + jsonPointerToken(it.key())).fail("unknown key (known: " + known + ")");
  }
}

// Accepts whole numbers as well as fractions.
float Node::number() const {
  if (!value_->is_number()) fail("expected a number");
  return value_->get<float>();
}

bool Node::boolean() const {
  if (!value_->is_boolean()) fail("expected true or false");
  return value_->get<bool>();
}

// The reference points into the document and lives no longer than it does.
const std::string& Node::string() const {
  if (!value_->is_string()) fail("expected a string");
  return value_->get_ref<const std::string&>();
}

// Answers false instead of failing, so a caller can go on to try another shape.
bool Node::isVec3() const {
  if (!value_->is_array() || value_->size() != 3) return false;
  for (const json& c : *value_)
    if (!c.is_number()) return false;
  return true;
}

json parseDocument(std::string_view text, std::string_view fileLabel) {
  return parseJsonText(text, fileLabel, /*allowComments=*/false);
}

void forEachNamedEntry(std::string_view text, std::string_view fileLabel, const std::string& section,
                       const std::function<void(const std::string& name, const Node& entry)>& read) {
  const json doc = parseDocument(text, fileLabel);
  Node root(doc, fileLabel);
  root.expectObject("{\"" + section + "\": {...}}");
  // Comes before the missing-section check, so a misspelt section is reported at its own key.
  root.allowOnly({section, "comment"});
  const std::string byName = "an object of " + section + " by name";
  if (!root.has(section)) root.fail("missing \"" + section + "\" (" + byName + ")");
  Node entries = root.member(section);
  entries.expectObject(byName);
  // doc is local to this function, so read must not keep the node, or references taken from it,
  // after it returns.
  for (auto it = entries.value().begin(); it != entries.value().end(); ++it) read(it.key(), entries.member(it.key()));
}

// Binary mode keeps the bytes as they are, with no line-end conversion.
std::string readTextFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ContentError(file.string() + ": cannot open the file");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Subfolders are not entered, and the extension must be exactly ".json", in lower case.
std::vector<std::filesystem::path> jsonFilesIn(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) throw ContentError(folder.string() + ": not a folder");
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
  if (ec) throw ContentError(folder.string() + ": cannot list the folder: " + ec.message());
  std::sort(files.begin(), files.end());
  return files;
}

std::string contentLabel(const std::filesystem::path& folder, const std::filesystem::path& file) {
  std::filesystem::path dir = folder.lexically_normal();
  // "assets/animations/" ends in a slash and so has an empty filename; its parent path is
  // "assets/animations", which gives the label "animations/prisoner.json".
  if (dir.filename().empty()) dir = dir.parent_path();
  return (dir.filename() / file.filename()).generic_string();
}

}  // namespace gm::animjson
