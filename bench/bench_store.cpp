// What one save costs: 10 changed keys committed to a SQLite store file in
// one transaction with full syncing, as a run-end or menu save does. The
// in-memory back end gives the floor the store itself adds. Each iteration
// sets the ten keys and saves.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "engine/store/memory_backend.h"
#include "platform/native/sqlite_store.h"

namespace {

namespace fs = std::filesystem;

constexpr int kChangedKeys = 10;

void changeKeys(gm::KeyValueStore& store, int round) {
  for (int i = 0; i < kChangedKeys; ++i) store.setInt("GlobalAchievement_" + std::to_string(i), round * 10 + i);
}

void runSaves(benchmark::State& state, gm::KeyValueStore& store) {
  int round = 0;
  for (auto _ : state) {
    // Setting ten ints costs well under a microsecond; pausing the timer would cost more.
    changeKeys(store, ++round);
    if (!store.save()) {
      state.SkipWithError("save failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["keys_per_save"] = kChangedKeys;
}

void BM_SaveTenKeysToSqliteFile(benchmark::State& state) {
  gm::Log::setEcho(false);
  const fs::path folder = fs::temp_directory_path() / ("gm-bench-store-" + std::to_string(getpid()));
  fs::remove_all(folder);
  {
    auto store = gm::openSqliteStore(folder);
    if (store->backend().description().find("SQLite") == std::string::npos) {
      state.SkipWithError("could not open a SQLite store file");
      return;
    }
    runSaves(state, *store);
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_SaveTenKeysToSqliteFile)->Unit(benchmark::kNanosecond);

void BM_SaveTenKeysToMemory(benchmark::State& state) {
  gm::KeyValueStore store;
  runSaves(state, store);
}
BENCHMARK(BM_SaveTenKeysToMemory)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
