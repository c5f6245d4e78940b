// The save game in the browser: every entry of the key-value store kept as one
// JSON text in one storage slot (localStorage on the web), so a save replaces
// the whole text in a single write and can never be left half done.
//
// The text: {"glenmarrow": "store", "version": 1, "entries": {"key": 5, "name": "text"}}
// (whole numbers are ints, strings are strings). A slot holding anything else
// (not JSON, another program's value, a newer version, a value of another kind)
// is reported with what is wrong and where, copied aside to "<slot>.bad-<time>"
// and the game starts from defaults; if it cannot be copied aside it is left as
// it is and this session saves nothing, so the only copy is never overwritten.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/store/store_backend.h"

namespace gm {

// Reading and writing named text slots; localStorage in the browser, a map in tests.
class TextSlots {
 public:
  virtual ~TextSlots() = default;
  virtual std::optional<std::string> read(const std::string& slot) = 0;
  // False with the reason (a full quota, storage switched off) when it did not write.
  virtual bool write(const std::string& slot, const std::string& text, std::string& error) = 0;
};

struct DecodedStore {
  StoreEntries entries;
  std::string error;  // empty when the text was a good save
};

inline constexpr int kStoreTextVersion = 1;
std::string encodeStoreText(const StoreEntries& entries);
// `where` names the slot in messages.
DecodedStore decodeStoreText(std::string_view text, std::string_view where);

class TextSlotBackend : public StoreBackend {
 public:
  // `now` gives the UTC time used to name a slot moved aside ("20261224T031500Z").
  TextSlotBackend(std::shared_ptr<TextSlots> slots, std::string slot, std::function<std::string()> now);

  StoreEntries load() override;
  CommitResult commit(const StoreCommit& commit) override;
  std::string description() const override;

 private:
  std::shared_ptr<TextSlots> slots_;
  std::string slot_;
  std::function<std::string()> now_;
  StoreEntries committed_;  // what the slot holds now
  bool readOnly_ = false;   // a bad value could not be moved aside
};

}  // namespace gm
