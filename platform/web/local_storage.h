// localStorage as the text slots of the save game (platform/web/text_slot_store.h).
#pragma once
#include <memory>

#include "engine/store/key_value_store.h"
#include "platform/web/text_slot_store.h"

namespace gm {

class LocalStorageSlots final : public TextSlots {
 public:
  std::optional<std::string> read(const std::string& slot) override;
  bool write(const std::string& slot, const std::string& text, std::string& error) override;
};

inline constexpr const char* kSaveSlot = "glenmarrow.save";

// The store over the slot "glenmarrow.save" of this page's localStorage.
std::shared_ptr<StoreBackend> openLocalStorageBackend();

}  // namespace gm
