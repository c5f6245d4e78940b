/*
 * Keeps the whole store as one JSON text in one slot. load() decodes that text into committed_,
 * and commit() applies its changes to a copy, writes the full text again and then adopts the copy.
 * load() has to come first, because a commit on an empty committed_ would replace the saved text
 * with the new changes alone.
 */
#include "platform/web/text_slot_store.h"

#include <climits>

#include <nlohmann/json.hpp>

#include "engine/content/json_pointer.h"
#include "engine/core/log.h"

namespace gm {

using nlohmann::json;

std::string encodeStoreText(const StoreEntries& entries) {
  // Starting from an object makes an empty store encode as {}; a default json value would be null,
  // which decodeStoreText rejects.
  json e = json::object();
  for (const auto& [key, value] : entries) {
    if (const int* i = std::get_if<int>(&value)) e[key] = *i;
    else e[key] = std::get<std::string>(value);
  }
  return json{{"glenmarrow", "store"}, {"version", kStoreTextVersion}, {"entries", e}}.dump();
}

DecodedStore decodeStoreText(std::string_view text, std::string_view where) {
  DecodedStore out;
  // Entries read before the failure are dropped, so a caller gets either the whole store or an
  // error, never a part.
  auto fail = [&](std::string why) {
    out.entries.clear();
    out.error = std::string(where) + ": " + why;
    return out;
  };
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) return fail("is not JSON");
  if (!doc.is_object() || doc.value("glenmarrow", json()) != "store")
    return fail("is not a save of this game (no \"glenmarrow\": \"store\")");
  // A missing version becomes null here and fails the integer test below, with "found null" in the
  // message.
  const json& version = doc.value("version", json());
  if (!version.is_number_integer() || version.get<long long>() != kStoreTextVersion)
    return fail("/version: expected " + std::to_string(kStoreTextVersion) + ", found " + version.dump());
  auto entries = doc.find("entries");
  if (entries == doc.end() || !entries->is_object()) return fail("/entries: expected an object");
  for (auto it = entries->begin(); it != entries->end(); ++it) {
    std::string path = "/entries/" + jsonPointerToken(it.key());
    const json& v = it.value();
    if (v.is_string()) {
      out.entries.emplace(it.key(), v.get<std::string>());
    } else if (v.is_number_integer() && v.get<long long>() >= INT_MIN && v.get<long long>() <= INT_MAX) {
      // The range was checked before narrowing: 2147483648 is refused instead of wrapping to a
      // negative number, and 3.0 is refused because it is not an integer in JSON terms.
      out.entries.emplace(it.key(), int(v.get<long long>()));
    } else {
      return fail(path + ": expected a whole number or a text, found " + v.dump());
    }
  }
  return out;
}

TextSlotBackend::TextSlotBackend(std::shared_ptr<TextSlots> slots, std::string slot, std::function<std::string()> now)
    : slots_(std::move(slots)), slot_(std::move(slot)), now_(std::move(now)) {}

std::string TextSlotBackend::description() const { return "browser storage \"" + slot_ + "\""; }

StoreEntries TextSlotBackend::load() {
  committed_.clear();
  std::optional<std::string> text = slots_->read(slot_);
  if (!text) return committed_;
  DecodedStore decoded = decodeStoreText(*text, description());
  if (decoded.error.empty()) {
    committed_ = std::move(decoded.entries);
    return committed_;
  }
  std::string aside = slot_ + ".bad-" + now_();
  std::string error;
  if (slots_->write(aside, *text, error)) {
    Log::error("store: " + decoded.error + "; it was kept as \"" + aside + "\" and the game starts from defaults");
  } else {
    // From here on commit() refuses to write, since a save would overwrite the only copy of the
    // unreadable text.
    readOnly_ = true;
    Log::error("store: " + decoded.error + "; it could not be kept aside (" + error +
               "), so it is left untouched and nothing is saved this session");
  }
  return committed_;
}

CommitResult TextSlotBackend::commit(const StoreCommit& commit) {
  if (readOnly_) return CommitResult::failure(description() + " holds a value that could not be kept aside");
  // Erasing comes before the changes: with a=1 and b=2 stored, eraseAll plus the change b=3 leaves
  // just b=3.
  StoreEntries next = commit.eraseAll ? StoreEntries{} : committed_;
  for (const StoreChange& c : commit.changes) {
    if (c.value) next.insert_or_assign(c.key, *c.value);
    else if (auto it = next.find(c.key); it != next.end()) next.erase(it);
  }
  std::string error;
  if (!slots_->write(slot_, encodeStoreText(next), error))
    return CommitResult::failure(description() + ": " + error);
  // Adopted only after the write succeeded, so after a failure committed_ still holds the previous
  // state and the next commit builds on that.
  committed_ = std::move(next);
  return CommitResult::success();
}

}  // namespace gm
