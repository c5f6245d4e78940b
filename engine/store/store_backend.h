// Where the key-value store keeps its values between runs. The store holds
// everything in memory and talks to a back end only twice: once to load every
// entry, and at each save to commit the changed keys in one all-or-nothing step.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace gm {

// A stored value is an int or a string, never both.
using StoreValue = std::variant<int, std::string>;

// Every entry of a store, ordered by key; std::less<> allows string_view lookups.
using StoreEntries = std::map<std::string, StoreValue, std::less<>>;

// One changed key: a new value, or no value when the key was deleted.
struct StoreChange {
  std::string key;
  std::optional<StoreValue> value;

  bool operator==(const StoreChange&) const = default;
};

// Everything one save sends. When eraseAll is set, every stored entry goes
// first and the changes are applied after it.
struct StoreCommit {
  bool eraseAll = false;
  std::vector<StoreChange> changes;
};

struct CommitResult {
  bool ok = true;
  std::string error;  // what went wrong, when !ok

  static CommitResult success() { return {}; }
  static CommitResult failure(std::string why) { return {false, std::move(why)}; }
};

class StoreBackend {
 public:
  virtual ~StoreBackend() = default;

  // Every entry the back end holds. A back end that cannot read logs why and
  // returns what it could read (possibly nothing).
  virtual StoreEntries load() = 0;

  // Applies the whole commit or none of it.
  virtual CommitResult commit(const StoreCommit& commit) = 0;

  // Names the back end in messages, e.g. the file it writes.
  virtual std::string description() const = 0;
};

}  // namespace gm
