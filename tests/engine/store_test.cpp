// The key-value store: values, what a save sends, restarts over a SQLite file,
// durability when the process is killed mid-save, and files that are not ours.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "engine/store/memory_backend.h"
#include "platform/native/sqlite_store.h"

namespace gm {

// Readable failure output for commits.
void PrintTo(const StoreChange& change, std::ostream* out) {
  *out << '"' << change.key << "\" -> ";
  // An empty optional stands for a deletion, so it is tested before the variant inside is looked
  // at. A change of "b" to the text y prints as "b" -> "y", a number prints without quotes, so 5
  // and "5" can be told apart in a failure.
  if (!change.value)
    *out << "deleted";
  else if (auto* number = std::get_if<int>(&*change.value))
    *out << *number;
  else
    *out << '"' << std::get<std::string>(*change.value) << '"';
}

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- helpers

class TempFolder {
 public:
  // The name joins process id, clock ticks and a counter: the id separates test programs running
  // side by side, the counter separates folders made by one process within the same tick.
  TempFolder() {
    static std::atomic<int> counter{0};
    auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = fs::temp_directory_path() / ("gm-store-test-" + std::to_string(getpid()) + "-" + std::to_string(ticks) +
                                         "-" + std::to_string(counter++));
    fs::create_directories(path_);
  }
  // The overload with an error code is used because a destructor must not throw; a folder that
  // cannot be removed is left behind without failing the test.
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A file that is missing or cannot be opened reads as an empty string, so callers that need the
// file to exist check for that themselves.
std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The stream is a temporary, so it is flushed and closed before the
// function returns and the store can open the file straight away.
void writeBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// The moved-aside store files in a folder (not their journal companions).
std::vector<fs::path> movedAsideFiles(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    // A moved database may have companions that share its prefix; counting them would make one
    // moved store look like several.
    bool companion = name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
    if (name.starts_with("store.sqlite3.bad-") && !companion) found.push_back(entry.path());
  }
  // Directory iteration has no fixed order, so callers either expect a single entry or sort what
  // they read.
  return found;
}

// True when one log line holds every fragment.
bool logLineWith(std::initializer_list<std::string_view> fragments) {
  // The fragments may stand in any order but must share one line: a path in one message and a
  // complaint in another do not count as a match.
  for (const auto& line : Log::lines()) {
    bool all = true;
    for (auto fragment : fragments) all = all && line.find(fragment) != std::string::npos;
    if (all) return true;
  }
  return false;
}

// A second, plain connection for setting up and inspecting files behind the store's back.
class RawDatabase {
 public:
  // ADD_FAILURE marks the test failed but lets it run on, since a constructor cannot use the
  // ASSERT macros.
  explicit RawDatabase(const fs::path& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << "cannot open " << file;
  }
  ~RawDatabase() { sqlite3_close(db_); }
  // sqlite3_exec accepts several statements separated by semicolons, which the table set-ups below
  // rely on. SQLite allocates the error text, so it is released here; freeing null is harmless
  // when there was no error.
  void run(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) ADD_FAILURE() << sql << ": " << error;
    sqlite3_free(error);
  }
  // Gives the first column of the first row. A query that fails or finds no row fails the test and
  // returns INT_MIN, a value the callers do not expect.
  int queryInt(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    int value = INT_MIN;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      value = sqlite3_column_int(statement, 0);
    else
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    // Finalizing ends the read, so this connection does not keep a lock that could get in the way
    // of the store's next save. It accepts the null left by a failed prepare.
    sqlite3_finalize(statement);
    return value;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Records every commit and can be told to refuse them.
class RecordingBackend : public MemoryBackend {
 public:
  using MemoryBackend::MemoryBackend;
  // The commit is recorded before the refusal is decided, so refused commits count in the list
  // too. A refusal returns before the base class is reached and leaves the entries untouched.
  CommitResult commit(const StoreCommit& commit) override {
    commits.push_back(commit);
    if (refuse) return CommitResult::failure("disk full");
    return MemoryBackend::commit(commit);
  }
  bool refuse = false;
  std::vector<StoreCommit> commits;
};

// ---------------------------------------------------------------- values

TEST(StoreValues, ReadsBackWhatWasSet) {
  // INT_MIN and INT_MAX check that no value in the int range is reserved as a marker for
  // "missing".
  KeyValueStore store;
  store.setInt("Total_money", 9000);
  store.setInt("min", INT_MIN);
  store.setInt("max", INT_MAX);
  store.setString("language_select", "Gàidhlig");
  store.setString("empty", "");
  store.setInt("Total_money", 9150);

  EXPECT_EQ(store.getInt("Total_money"), 9150);
  EXPECT_EQ(store.getInt("min"), INT_MIN);
  EXPECT_EQ(store.getInt("max"), INT_MAX);
  EXPECT_EQ(store.getString("language_select"), "Gàidhlig");
  // A stored empty string is a value, not an absence: the key exists and the fallback must not be
  // used.
  EXPECT_TRUE(store.hasKey("empty"));
  EXPECT_EQ(store.getString("empty", "fallback"), "");
}

TEST(StoreValues, MissingKeysReadAsTheFallback) {
  KeyValueStore store;
  store.setInt("ControlsType", 1);
  EXPECT_FALSE(store.hasKey("controlstype"));  // keys are case-sensitive
  // With no fallback given, a missing int reads as 0, so a caller that must tell 0 from missing
  // passes its own, as the next check does with -1.
  EXPECT_EQ(store.getInt("PolicyAccepted"), 0);
  EXPECT_EQ(store.getInt("PolicyAccepted", -1), -1);
  EXPECT_EQ(store.getString("language_select", "English"), "English");
}

// A key holds one value of one kind. Reading it as the other kind gives the fallback, without
// conversion: after setString the int reads as -1, after setInt the string reads as "none".
TEST(StoreValues, SettingTheOtherKindReplacesTheValue) {
  struct Case {
    const char* name;
    std::function<void(KeyValueStore&)> setFirst, setSecond;
    int expectedInt;
    std::string expectedString;
  };
  // The third case has nothing to replace; it shows that the text "42" stays a string and is not
  // parsed when asked for as an int.
  const Case cases[] = {
      {"int then string", [](auto& s) { s.setInt("k", 5); }, [](auto& s) { s.setString("k", "five"); }, -1, "five"},
      {"string then int", [](auto& s) { s.setString("k", "five"); }, [](auto& s) { s.setInt("k", 5); }, 5, "none"},
      {"string that looks like an int", [](auto&) {}, [](auto& s) { s.setString("k", "42"); }, -1, "42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto backend = std::make_shared<MemoryBackend>();
    KeyValueStore store(backend);
    c.setFirst(store);
    c.setSecond(store);
    EXPECT_EQ(store.getInt("k", -1), c.expectedInt);
    EXPECT_EQ(store.getString("k", "none"), c.expectedString);
    // The kind survives a save and a restart too.
    ASSERT_TRUE(store.save());
    // A second store over the same back end loads what was committed, which is how these tests
    // play a restart without a file.
    KeyValueStore restarted(backend);
    EXPECT_EQ(restarted.getInt("k", -1), c.expectedInt);
    EXPECT_EQ(restarted.getString("k", "none"), c.expectedString);
  }
}

// ---------------------------------------------------------------- saving

TEST(StoreSave, CommitsOnlyTheChangedKeysInOneCommit) {
  // The four starting entries cover what can happen to a stored key: set to the same value,
  // changed, deleted, and never touched.
  auto backend = std::make_shared<RecordingBackend>(StoreEntries{{"a", 1}, {"b", "x"}, {"c", 3}, {"keep", 5}});
  KeyValueStore store(backend);
  EXPECT_EQ(store.getString("b"), "x");  // loaded from the back end

  store.setInt("a", 1);  // same value: no change
  store.setString("b", "y");
  store.deleteKey("c");
  store.setInt("d", 4);
  // Deleting a key that does not exist leaves nothing to send, so it must not show up in the
  // expected changes.
  store.deleteKey("never-stored");
  ASSERT_TRUE(store.save());

  ASSERT_EQ(backend->commits.size(), 1u);
  EXPECT_FALSE(backend->commits[0].eraseAll);
  // Three changes remain of five calls: "b" with its new text, "c" with no value as a deletion,
  // and "d" as a new key. "keep" is absent because it was not touched.
  EXPECT_EQ(backend->commits[0].changes,
            (std::vector<StoreChange>{{"b", StoreValue("y")}, {"c", std::nullopt}, {"d", StoreValue(4)}}));
  EXPECT_EQ(backend->entries(), (StoreEntries{{"a", 1}, {"b", "y"}, {"d", 4}, {"keep", 5}}));

  // A save with nothing to send succeeds without reaching the back end, so the count of commits
  // stays at 1.
  ASSERT_TRUE(store.save());  // nothing changed since
  EXPECT_EQ(backend->commits.size(), 1u);
}

TEST(StoreSave, RefusedCommitKeepsTheChangesForTheNextSave) {
  auto backend = std::make_shared<RecordingBackend>();
  KeyValueStore store(backend);
  Log::clear();

  // The refusal must be reported in both ways: save() returns false, and the log names the reason
  // and the back end. The value stays readable from memory meanwhile.
  backend->refuse = true;
  store.setInt("x", 1);
  EXPECT_FALSE(store.save());
  EXPECT_TRUE(logLineWith({"disk full", backend->description()}));
  EXPECT_TRUE(store.hasUnsavedChanges());
  EXPECT_EQ(store.getInt("x"), 1);
  EXPECT_TRUE(backend->entries().empty());

  backend->refuse = false;
  store.setInt("y", 2);
  ASSERT_TRUE(store.save());
  // Two commits are recorded because the refused one counts; the entry at index 1 is the retry.
  ASSERT_EQ(backend->commits.size(), 2u);
  // "x" was not set again after the refusal, so finding it beside "y" shows that the failed save
  // kept it pending.
  EXPECT_EQ(backend->commits[1].changes, (std::vector<StoreChange>{{"x", StoreValue(1)}, {"y", StoreValue(2)}}));
  EXPECT_FALSE(store.hasUnsavedChanges());
  EXPECT_EQ(KeyValueStore(backend).getInt("x"), 1);
}

// Saves asked for while held (the desktop's first frame) become one commit
// on release; a release with none asked commits nothing; quitting while
// held still keeps every change.
TEST(StoreSave, HeldSavesBecomeOneCommitOnRelease) {
  auto backend = std::make_shared<RecordingBackend>(StoreEntries{{"earlier", 1}});
  KeyValueStore store(backend);
  store.holdSaves();
  store.setInt("a", 1);
  // While held, save() returns true although nothing has reached the back end: the request is
  // noted, not carried out.
  EXPECT_TRUE(store.save());
  store.setInt("b", 2);
  EXPECT_TRUE(store.save());
  EXPECT_TRUE(backend->commits.empty());
  EXPECT_EQ(backend->entries(), (StoreEntries{{"earlier", 1}}));
  ASSERT_TRUE(store.releaseSaves());
  ASSERT_EQ(backend->commits.size(), 1u);
  EXPECT_EQ(backend->commits[0].changes, (std::vector<StoreChange>{{"a", StoreValue(1)}, {"b", StoreValue(2)}}));
  store.setInt("c", 3);
  EXPECT_TRUE(store.save());  // no longer held
  EXPECT_EQ(backend->commits.size(), 2u);

  // A release carries out the saves that were asked for, not the changes that were made. With no
  // request, "d" stays pending and the count of commits stays at 2.
  store.holdSaves();
  store.setInt("d", 4);  // changed, never asked to be saved
  ASSERT_TRUE(store.releaseSaves());
  EXPECT_EQ(backend->commits.size(), 2u);
  EXPECT_TRUE(store.hasUnsavedChanges());

  store.holdSaves();
  EXPECT_TRUE(store.save());
  // There will be no later release when the game quits, so this call must write despite the hold.
  // It takes "d" along, which was left pending above.
  ASSERT_TRUE(store.saveBeforeQuit());
  EXPECT_EQ(backend->entries(), (StoreEntries{{"earlier", 1}, {"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}}));
}

TEST(StoreSave, DeleteAllErasesStoredKeysBeforeLaterChanges) {
  auto backend = std::make_shared<RecordingBackend>(StoreEntries{{"old", 1}, {"older", "y"}});
  KeyValueStore store(backend);
  // Set and then wiped before any save, so this key must not appear in the commit at all.
  store.setInt("gone-again", 3);
  store.deleteAll();
  store.setInt("fresh", 7);
  store.deleteKey("old");  // already gone
  EXPECT_FALSE(store.hasKey("older"));
  ASSERT_TRUE(store.save());

  ASSERT_EQ(backend->commits.size(), 1u);
  // The flag tells the back end to erase its entries before applying the changes. In the other
  // order "fresh" would be erased as well, and without the flag "old" and "older" would survive.
  EXPECT_TRUE(backend->commits[0].eraseAll);
  EXPECT_EQ(backend->commits[0].changes, (std::vector<StoreChange>{{"fresh", StoreValue(7)}}));
  EXPECT_EQ(backend->entries(), (StoreEntries{{"fresh", 7}}));
}

// A slot must leave what setInt(key) leaves after every kind of change to the
// store's keys; a slot still pointing at an erased or reloaded entry would
// set a value nobody reads (or memory that is gone).
TEST(StoreSlots, LeaveWhatSetIntLeavesThroughDeletesAndReloads) {
  // Two stores start from equal entries in separate back ends and go through the same steps; one
  // sets by key, the other through a slot. The plain store is the reference, so the test need not
  // spell out the expected commits.
  auto plainBackend = std::make_shared<RecordingBackend>(StoreEntries{{"count", 4}, {"other", 1}});
  auto slotBackend = std::make_shared<RecordingBackend>(StoreEntries{{"count", 4}, {"other", 1}});
  KeyValueStore plain(plainBackend), slotted(slotBackend);
  // One slot serves the whole run on purpose: what it remembers from one step is what the next
  // step's delete or reload could make stale.
  KeyValueStore::IntSlot slot("count");
  struct Step {
    const char* name;
    std::function<void(KeyValueStore&)> change;  // the same on both stores
    int set;                                     // then "count" is set to this
  };
  // The values rise from step to step so that a write to a stale place shows up as an old number.
  // The first step sets the loaded 4 again, which must not count as a change.
  const Step steps[] = {
      {"loaded, unchanged", [](KeyValueStore&) {}, 4},
      {"first change", [](KeyValueStore&) {}, 5},
      {"after a save", [](KeyValueStore& s) { s.save(); }, 6},
      {"another key added", [](KeyValueStore& s) { s.setInt("new", 2); }, 7},
      {"itself deleted", [](KeyValueStore& s) { s.deleteKey("count"); }, 8},
      {"another key deleted", [](KeyValueStore& s) { s.deleteKey("other"); }, 9},
      {"everything deleted", [](KeyValueStore& s) { s.deleteAll(); }, 10},
      {"set as a string", [](KeyValueStore& s) { s.setString("count", "ten"); }, 10},
      {"reloaded", [](KeyValueStore& s) { s.attach(std::make_shared<MemoryBackend>(StoreEntries{{"count", 1}})); }, 11},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The function runs once per store, so the reload step gives each store a MemoryBackend of its
    // own and the two do not see each other's saves.
    step.change(plain);
    step.change(slotted);
    plain.setInt("count", step.set);
    slotted.setInt(slot, step.set);
    EXPECT_EQ(slotted.getInt("count", -1), step.set);
    // Compared before saving, since a save clears the flag. It catches a slot that changes the
    // value but forgets to mark it as unsaved.
    EXPECT_EQ(slotted.hasUnsavedChanges(), plain.hasUnsavedChanges());
    ASSERT_TRUE(plain.save());
    ASSERT_TRUE(slotted.save());
    ASSERT_EQ(slotBackend->commits.size(), plainBackend->commits.size());
    // After the first step no commit may exist yet, and back() on an empty vector is undefined.
    if (!plainBackend->commits.empty()) {
      EXPECT_EQ(slotBackend->commits.back().changes, plainBackend->commits.back().changes);
      EXPECT_EQ(slotBackend->commits.back().eraseAll, plainBackend->commits.back().eraseAll);
    }
  }
  // A slot found in one store is looked up afresh in another.
  KeyValueStore fresh;
  // The slot was last used with the other store. If it still wrote there, "count" would be missing
  // here and the other store would read 3 instead of 11.
  fresh.setInt(slot, 3);
  EXPECT_EQ(fresh.getInt("count"), 3);
  EXPECT_EQ(slotted.getInt("count"), 11);
}

TEST(StoreSave, RestartSeesSavedValuesNotUnsavedOnes) {
  auto backend = std::make_shared<MemoryBackend>();
  {
    KeyValueStore store(backend);
    store.setInt("saved", 1);
    ASSERT_TRUE(store.save());
    store.setInt("saved", 2);
    store.setInt("unsaved", 3);
  }
  // The first store went out of scope with "saved" at 2 in memory. Reading 1 here shows that
  // destroying a store does not save it.
  KeyValueStore restarted(backend);
  EXPECT_EQ(restarted.getInt("saved"), 1);
  EXPECT_FALSE(restarted.hasKey("unsaved"));
}

// ---------------------------------------------------------------- SQLite file

class StoreSqliteFile : public ::testing::Test {
 protected:
  // The log is shared by the whole test program, so lines from an earlier test could otherwise
  // satisfy a check here.
  void SetUp() override { Log::clear(); }
  fs::path storeFile() const { return folder.path() / "store.sqlite3"; }
  // GoogleTest builds a new fixture for each test, so no test finds a store file left by another.
  TempFolder folder;
};

TEST_F(StoreSqliteFile, RestartSeesSavedValuesNotUnsavedOnes) {
  // The explicit length of 3 keeps the zero byte and what follows it; built from the literal
  // alone, the strings would end at "a" and "c".
  const std::string nulKey("a\0b", 3), nulValue("c\0d", 3);
  // Would end the statement and drop the table if keys were pasted into the SQL text; it has to
  // come back as an ordinary key.
  const std::string sqlKey = "x'); DROP TABLE kv;--";
  {
    auto store = openSqliteStore(folder.path());
    EXPECT_EQ(store->backend().description(), "SQLite store " + storeFile().string());
    store->setInt("Total_money", 9150);
    store->setInt("min", INT_MIN);
    store->setString("language_select", "Gàidhlig");
    store->setString(sqlKey, "'\"%_?1");
    store->setString(nulKey, nulValue);
    store->setString("", "empty key");
    // Saved as an int and then changed to a string without a save, so the restart must bring back
    // both the old value and the old kind.
    store->setInt("kind", 1);
    ASSERT_TRUE(store->save());
    store->setString("kind", "changed after the save");
    store->setInt("unsaved", 3);
  }
  auto store = openSqliteStore(folder.path());
  EXPECT_EQ(store->getInt("Total_money"), 9150);
  EXPECT_EQ(store->getInt("min"), INT_MIN);
  EXPECT_EQ(store->getString("language_select"), "Gàidhlig");
  EXPECT_EQ(store->getString(sqlKey), "'\"%_?1");
  EXPECT_EQ(store->getString(nulKey), nulValue);
  // This key would exist if the one with the zero byte had been cut short on its way to the file.
  EXPECT_FALSE(store->hasKey(std::string_view("a")));
  EXPECT_EQ(store->getString(""), "empty key");
  EXPECT_EQ(store->getInt("kind"), 1);
  EXPECT_FALSE(store->hasKey("unsaved"));

  RawDatabase raw(storeFile());
  EXPECT_EQ(raw.queryInt("PRAGMA application_id"), SqliteBackend::kApplicationId);
  // Seven keys were saved: two more ints beside "kind", the language, the quoted key, the key with
  // a zero byte and the empty key. "unsaved" would make it eight.
  EXPECT_EQ(raw.queryInt("SELECT count(*) FROM kv"), 7);
}

// Each block is one run of the game. The store must be closed at the end of a block, because a
// second store opened on a folder in use does not keep its progress.
TEST_F(StoreSqliteFile, DeletionsReachTheFile) {
  {
    auto store = openSqliteStore(folder.path());
    store->setInt("a", 1);
    store->setInt("b", 2);
    store->setString("c", "3");
    ASSERT_TRUE(store->save());
  }
  {
    auto store = openSqliteStore(folder.path());
    store->deleteKey("a");
    ASSERT_TRUE(store->save());
  }
  {
    auto store = openSqliteStore(folder.path());
    EXPECT_FALSE(store->hasKey("a"));
    EXPECT_EQ(store->getInt("b"), 2);
    store->deleteAll();
    // Wipe and new key go out in the same save, so "z" survives only if the file is emptied before
    // the new row is written.
    store->setInt("z", 26);
    ASSERT_TRUE(store->save());
  }
  auto store = openSqliteStore(folder.path());
  EXPECT_FALSE(store->hasKey("b"));
  EXPECT_FALSE(store->hasKey("c"));
  EXPECT_EQ(store->getInt("z"), 26);
}

TEST_F(StoreSqliteFile, FailedSaveWritesNothingAndIsRetried) {
  auto store = openSqliteStore(folder.path());
  store->setInt("a", 1);
  store->setInt("b", 1);
  ASSERT_TRUE(store->save());

  // A trigger refuses one key, so the commit fails after writing the others.
  RawDatabase raw(storeFile());
  raw.run("CREATE TRIGGER refuse BEFORE INSERT ON kv WHEN NEW.key = 'poison' "
          "BEGIN SELECT RAISE(ABORT, 'poison refused'); END;");
  // Both values go from 1 to 2 in the save that will fail, so a partly applied commit would show
  // in their sum.
  store->setInt("a", 2);
  store->setInt("b", 2);
  store->setInt("poison", 1);
  EXPECT_FALSE(store->save());
  EXPECT_TRUE(logLineWith({"poison refused", storeFile().string()}));
  // 1 + 1 gives 2. One leaked update would give 3, both would give 4.
  EXPECT_EQ(raw.queryInt("SELECT sum(ival) FROM kv"), 2);  // a and b untouched
  EXPECT_EQ(raw.queryInt("SELECT count(*) FROM kv WHERE key = 'poison'"), 0);

  raw.run("DROP TRIGGER refuse");
  // Nothing is set again before this call: the three changes must still be pending from the failed
  // save.
  ASSERT_TRUE(store->save());
  // The first store has to let go of the folder before the next open, which would otherwise find
  // it in use.
  store.reset();
  auto restarted = openSqliteStore(folder.path());
  EXPECT_EQ(restarted->getInt("a"), 2);
  EXPECT_EQ(restarted->getInt("b"), 2);
  EXPECT_EQ(restarted->getInt("poison"), 1);
}

TEST_F(StoreSqliteFile, KillDuringSavesKeepsTheLastCommittedSaveWhole) {
  // A thousand keys make a save long enough for a kill to land inside it, and give a half-written
  // save many places to show.
  constexpr int kKeys = 1000;
  // The child starts its next save as soon as it reports one; each round lets
  // it run a different while into that save before the kill, so the kills
  // spread over the whole of a save. The outcome must not depend on where they land.
  struct Round {
    int savesBeforeKill;
    int microsIntoNextSave;
  };
  for (Round round : {Round{1, 0}, Round{2, 300}, Round{3, 1000}, Round{2, 2500}, Round{4, 5000}}) {
    const int savesBeforeKill = round.savesBeforeKill;
    SCOPED_TRACE("kill " + std::to_string(round.microsIntoNextSave) + " us after " +
                 std::to_string(savesBeforeKill) + " reported saves");
    // The pipe carries generation numbers from the child to the test: index 0 is the reading end,
    // index 1 the writing end.
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Every save sets every key to the same generation, then reports it.
      close(channel[0]);
      Log::setEcho(false);
      auto store = openSqliteStore(folder.path());
      // Each round carries on from the generation that survived the last one. In the first round
      // "key0" is missing and reads as 0, so counting starts at 1.
      for (int generation = store->getInt("key0") + 1;; ++generation) {
        for (int i = 0; i < kKeys; ++i) store->setInt("key" + std::to_string(i), generation);
        store->setString("generation", std::to_string(generation));
        // _exit ends the child without running the exit handlers or flushing the output buffers it
        // inherited from the test program.
        if (!store->save()) _exit(2);
        if (write(channel[1], &generation, sizeof generation) != sizeof generation) _exit(3);
      }
    }
    // The parent's copy of the writing end must be closed, or the read loop after the kill would
    // never see the end of the pipe and would hang.
    close(channel[1]);

    int reports = 0, committed = 0, received = 0;
    while (reports < savesBeforeKill) {
      pollfd waiting{channel[0], POLLIN, 0};
      if (poll(&waiting, 1, 30000) <= 0) break;  // hang guard, not a timing check
      // Reports are single ints, far below the size up to which pipe writes are atomic, so a read
      // gets a whole number. Anything shorter means the child is gone.
      if (read(channel[0], &received, sizeof received) != sizeof received) break;
      committed = received;
      ++reports;
    }
    if (round.microsIntoNextSave > 0) std::this_thread::sleep_for(std::chrono::microseconds(round.microsIntoNextSave));
    // SIGKILL cannot be caught, so the child gets no chance to finish or tidy up. Reports it had
    // already written stay in the pipe and are drained next, which brings "committed" up to the
    // last reported save.
    kill(child, SIGKILL);
    while (read(channel[0], &received, sizeof received) == sizeof received) committed = received;
    close(channel[0]);
    int status = 0;
    // Waiting makes sure the child is gone, and its hold on the folder with it, before the store
    // is opened again.
    waitpid(child, &status, 0);
    ASSERT_GE(reports, savesBeforeKill) << "the child stopped reporting saves, wait status " << status;
    // An exit status of 2 or 3 here would mean the child stopped by itself, on a failed save or a
    // failed report, so the round would not have tested a kill.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;

    auto store = openSqliteStore(folder.path());
    // The child gives all keys the same generation, so any one of them can serve as the reference
    // for the rest. The fallback -1 makes a missing key differ from a real generation.
    const int found = store->getInt("key0", -1);
    int mismatched = 0;
    for (int i = 0; i < kKeys; ++i) mismatched += store->getInt("key" + std::to_string(i), -1) != found;
    EXPECT_EQ(mismatched, 0) << "a half-written save around generation " << found;
    EXPECT_EQ(store->getString("generation"), std::to_string(found));
    // The save in flight at the kill may have committed before it was reported.
    EXPECT_GE(found, committed);
    // If 7 was the last generation reported, the file may hold 7 or 8. It cannot hold 9, because
    // the child reports 8 before it starts on 9.
    EXPECT_LE(found, committed + 1);
    // What a kill leaves behind has to be recovered in place, not treated as a damaged file.
    EXPECT_TRUE(movedAsideFiles(folder.path()).empty());
  }
}

// Runs `body` in a child process and returns its exit status (or 128 + the
// signal); a test's checks inside the child turn into its exit status.
int inChild(const std::function<int()>& body) {
  // The child works on a copy of the test's memory, so its failed checks and log lines do not
  // reach the parent; the exit status is the one thing that comes back.
  pid_t child = fork();
  if (child == 0) {
    Log::setEcho(false);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by signal 9 gives 137, well away from the small codes the tests return
  // themselves.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(StoreSqliteFile, ASecondGameOnTheFolderNeverUndoesTheFirstsProgress) {
  // Two games each wrote back what they had loaded, so the last to save
  // undid the other's runs; now the second plays from what is saved and says
  // that it keeps nothing.
  auto first = openSqliteStore(folder.path());
  first->setInt("runs", 1);
  ASSERT_TRUE(first->save());
  // Cleared so that the message looked for next can have come from the second open alone.
  Log::clear();
  auto second = openSqliteStore(folder.path());
  EXPECT_TRUE(logLineWith({"another running copy of the game is using", folder.path().string(),
                           "new progress will not be kept"}));
  EXPECT_EQ(second->getInt("runs"), 1) << "the second plays from the saved progress";
  // Three more runs take the saved count from 1 to 4 while the second store still holds the 1 it
  // loaded.
  for (int run = 0; run < 3; ++run) {
    first->setInt("runs", first->getInt("runs") + 1);
    ASSERT_TRUE(first->save());
  }
  // The second's one run, counted from the 1 it loaded, must not land on the 4.
  second->setInt("runs", second->getInt("runs") + 1);
  // The result is not checked: what matters is the file, where the second store's 2 must not
  // replace the 4.
  second->save();
  // Closing the second store comes before the file is read, so a write on closing would be noticed
  // as well.
  second.reset();
  EXPECT_EQ(RawDatabase(storeFile()).queryInt("SELECT ival FROM kv WHERE key = 'runs'"), 4);
  first.reset();
  // The lock goes with the first game: the next one writes again.
  Log::clear();
  auto next = openSqliteStore(folder.path());
  EXPECT_EQ(next->backend().description(), "SQLite store " + storeFile().string());
  EXPECT_EQ(next->getInt("runs"), 4);
}

TEST_F(StoreSqliteFile, AReadOnlyFolderPlaysFromTheSavedProgress) {
  {
    auto store = openSqliteStore(folder.path());
    store->setInt("coins", 5);
    store->setString("name", "ailsa");
    ASSERT_TRUE(store->save());
  }
  // Write permission is taken from everyone, while read and enter stay open to others, because the
  // child may run as a different user by then.
  fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Giving up root cannot be undone, so it happens in a child. The group is changed first, since
  // after the user has changed the process may no longer be allowed to change it.
  const int status = inChild([&] {
    // Permissions do not bind root, so the child gives up root first.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
    auto store = openSqliteStore(folder.path());
    if (store->getInt("coins") != 5 || store->getString("name") != "ailsa") return 11;
    if (!logLineWith({folder.path().string(), "new progress will not be kept"})) return 12;
    store->setInt("coins", 6);
    // Quitting must succeed here: the player was told at the start that nothing will be kept, so
    // there is no failed save to report.
    return store->saveBeforeQuit() ? 0 : 13;
  });
  // Write permission comes back before anything else, or the folder could not be removed at the
  // end of the test.
  fs::permissions(folder.path(), fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(status, 0) << "10: cannot drop root, 11: saved progress not read, 12: no message, 13: save failed";
  EXPECT_EQ(RawDatabase(storeFile()).queryInt("SELECT ival FROM kv WHERE key = 'coins'"), 5);
}

TEST_F(StoreSqliteFile, AFullDiskAtQuitKeepsThePreviousStoreAndSaysWhatIsLost) {
  {
    auto store = openSqliteStore(folder.path());
    store->setInt("coins", 5);
    ASSERT_TRUE(store->save());
  }
  // The size limit is lowered for good, since the hard limit goes down too, so it is set in a
  // child and the test program keeps its own.
  const int status = inChild([&] {
    auto store = openSqliteStore(folder.path());
    store->setInt("coins", 6);
    // 512 KiB cannot fit under the 64 KiB limit set below, so the save has to fail however the
    // store lays out its file.
    store->setString("journal", std::string(512 * 1024, 'x'));
    // No file may grow past 64 KiB from here: the disk is full for this process.
    signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process, which gives the store the chance to report it.
    rlimit limit{64 * 1024, 64 * 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    if (store->saveBeforeQuit()) return 11;
    // The message has to count and name the keys that are lost, and say that the earlier progress
    // is still there.
    return logLineWith({"the progress of this session could not be saved", "2 change(s) are lost: coins, journal",
                        "The progress saved before is intact"})
               ? 0
               : 12;
  });
  EXPECT_EQ(status, 0) << "10: no file size limit, 11: the save succeeded, 12: no plain message";
  auto store = openSqliteStore(folder.path());
  EXPECT_EQ(store->getInt("coins"), 5);
  EXPECT_FALSE(store->hasKey("journal"));
  // SQLite's quick check gives the single row "ok" for a sound file and descriptions of the damage
  // otherwise, so a count of 1 means the failed save left the database whole.
  EXPECT_EQ(RawDatabase(storeFile()).queryInt("SELECT count(*) FROM pragma_quick_check WHERE quick_check = 'ok'"), 1);
  EXPECT_TRUE(movedAsideFiles(folder.path()).empty());
}

TEST_F(StoreSqliteFile, AFullDiskAtOpenPlaysFromTheSavedProgressAndSaysSo) {
  {
    auto store = openSqliteStore(folder.path());
    store->setInt("coins", 5);
    ASSERT_TRUE(store->save());
  }
  const int status = inChild([&] {
    // Nothing may be written from here on, not even the journal: a full disk for this process.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{0, 0};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    // Opened after the limit is in force, unlike in the test before: here the open itself must
    // cope with being unable to write.
    auto store = openSqliteStore(folder.path());
    if (store->getInt("coins") != 5) return 11;
    if (!logLineWith({"new progress will not be kept"})) return 12;
    return 0;
  });
  EXPECT_EQ(status, 0) << "10: no file size limit, 11: saved progress not read, 12: no plain message";
  // The limit ended with the child, so this open is an ordinary one and shows what the child left
  // in the file.
  auto store = openSqliteStore(folder.path());
  EXPECT_EQ(store->getInt("coins"), 5) << "the saved progress is intact";
  EXPECT_TRUE(movedAsideFiles(folder.path()).empty()) << "a full disk is not a damaged store";
}

// ---------------------------------------------------------------- files that are not ours

struct BadFile {
  // One way for the store's path to hold something the store must not use. "make" writes the file
  // at the given path and has to close it again before returning.
  const char* name;
  std::function<void(const fs::path&)> make;
  const char* complaint;  // expected in the log line, with the file name
};

// Takes id, version and columns separately so that a case can differ from a proper store in one
// respect and the complaint can be pinned to it.
void makeOurs(RawDatabase& db, int applicationId, int formatVersion, const std::string& kvColumns) {
  db.run("PRAGMA application_id=" + std::to_string(applicationId));
  db.run("PRAGMA user_version=" + std::to_string(formatVersion));
  db.run("CREATE TABLE kv(" + kvColumns + ")");
}
// Must match the table the store creates, or the cases meant to fail on id or version would fail
// on the table's shape. In the rows below, "coins" has kind 1 and its value 5 in ival.
const char* kOurColumns = "key TEXT PRIMARY KEY, kind INTEGER NOT NULL, ival INTEGER, sval TEXT";

const BadFile kBadFiles[] = {
    {"Garbage",
     [](const fs::path& file) {
       std::string bytes;
       // The bytes begin 11, 48, 85 and do not form the text header that a SQLite file starts
       // with. The formula gives the same file on every run.
       for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 37 + 11) % 256);
       writeBytes(file, bytes);
     },
     "is not a SQLite database"},
    {"OtherProgramsTables",
     [](const fs::path& file) {
       RawDatabase db(file);
       // A new SQLite database has application id 0 unless one is set, so this file is told apart
       // by its missing id, and the complaint names its table.
       db.run("CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('ailsa', 12)");
     },
     "another program's SQLite database (no Glenmarrow application id; it holds table scores)"},
    {"OtherApplicationId",
     [](const fs::path& file) {
       RawDatabase db(file);
       // 1234 is 0x4D2, which the complaint shows padded to eight hex digits. Version and table
       // are proper, so the id alone must be enough to reject the file.
       makeOurs(db, 1234, SqliteBackend::kFormatVersion, kOurColumns);
       db.run("INSERT INTO kv VALUES('coins', 1, 5, NULL)");
     },
     "application id 0x000004D2"},
    {"KvTableOfAnotherShape",
     [](const fs::path& file) {
       RawDatabase db(file);
       // Id and version are the store's own here, so the check has to go as far as the columns to
       // notice the difference.
       makeOurs(db, SqliteBackend::kApplicationId, SqliteBackend::kFormatVersion, "key TEXT PRIMARY KEY, value BLOB");
       db.run("INSERT INTO kv VALUES('coins', x'05')");
     },
     "has a kv table shaped (key TEXT PRIMARY KEY, value BLOB)"},
    {"NewerFormat",
     [](const fs::path& file) {
       RawDatabase db(file);
       // The complaint below spells out format 2, so it has to be changed together with
       // kFormatVersion.
       makeOurs(db, SqliteBackend::kApplicationId, SqliteBackend::kFormatVersion + 1, kOurColumns);
       db.run("INSERT INTO kv VALUES('coins', 1, 5, NULL)");
     },
     "has store format 2"},
};

class StoreBadFile : public ::testing::TestWithParam<BadFile> {
 protected:
  TempFolder folder;
};

TEST_P(StoreBadFile, IsReportedMovedAsideAndReplacedByAnEmptyStore) {
  const fs::path file = folder.path() / "store.sqlite3";
  GetParam().make(file);
  // Taken before the store touches the file, as the reference for the moved copy.
  const std::string original = readBytes(file);
  // An empty result would mean the file was not made, and the comparison with the moved copy would
  // prove nothing.
  ASSERT_FALSE(original.empty());
  Log::clear();

  auto store = openSqliteStore(folder.path());
  EXPECT_TRUE(logLineWith({file.string(), GetParam().complaint, "moved it to"})) << "log: " << [] {
    std::string all;
    for (auto& line : Log::lines()) all += line + "\n";
    return all;
  }();
  // Three of the made files hold a "coins" row; none of it may be carried over into the new store.
  EXPECT_FALSE(store->hasKey("coins"));
  EXPECT_EQ(store->backend().description(), "SQLite store " + file.string());

  auto moved = movedAsideFiles(folder.path());
  ASSERT_EQ(moved.size(), 1u);
  // Moving must keep the other program's file byte for byte, so that its owner can put it back.
  EXPECT_EQ(readBytes(moved[0]), original);

  // The fresh file works and the moved one is left alone.
  store->setInt("coins", 10);
  ASSERT_TRUE(store->save());
  // Closed first, so that the open on the next line gets the folder to itself and reads from the
  // file.
  store.reset();
  EXPECT_EQ(openSqliteStore(folder.path())->getInt("coins"), 10);
  EXPECT_EQ(readBytes(moved[0]), original);
  // Still one: opening the store's own new file again must not move that one aside too.
  EXPECT_EQ(movedAsideFiles(folder.path()).size(), 1u);
}

// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Store, StoreBadFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoreBadFileMoves, NeverOverwriteAnEarlierMovedFile) {
  TempFolder folder;
  const fs::path file = folder.path() / "store.sqlite3";
  writeBytes(file, std::string(2048, 'A'));
  // The returned store is dropped at the end of the statement, which closes the new file and frees
  // the folder for the second round.
  openSqliteStore(folder.path());
  // A second bad file within the same second must not land on the first.
  fs::remove(file);
  // The journal companions go with the database they belong to, so the second bad file is not
  // opened beside leftovers of the first store. Removing a file that is not there is no error.
  fs::remove(folder.path() / "store.sqlite3-wal");
  fs::remove(folder.path() / "store.sqlite3-shm");
  writeBytes(file, std::string(2048, 'B'));
  openSqliteStore(folder.path());

  std::vector<std::string> contents;
  for (const auto& moved : movedAsideFiles(folder.path())) contents.push_back(readBytes(moved));
  // Sorting makes the comparison independent of the order in which the folder lists the files.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{std::string(2048, 'A'), std::string(2048, 'B')}));
}

// ---------------------------------------------------------------- unusable folders

TEST(StoreUnusableFolder, FallsBackToMemoryAndSaysSo) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path&)> prepare;  // returns the data folder to open
  };
  // The cases fail at different depths: the data folder is itself a file, its parent is a file, or
  // the folder is fine but the store file's name is taken by a folder.
  const Case cases[] = {
      {"folder is a file",
       [](const fs::path& root) {
         writeBytes(root / "not-a-folder", "x");
         return root / "not-a-folder";
       }},
      {"folder inside a file", [](const fs::path& root) {
         writeBytes(root / "plain", "x");
         return root / "plain" / "glenmarrow";
       }},
      {"store file is a folder", [](const fs::path& root) {
         fs::create_directories(root / "data" / "store.sqlite3");
         return root / "data";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    const fs::path dataDir = c.prepare(root.path());
    Log::clear();
    auto store = openSqliteStore(dataDir);
    EXPECT_TRUE(logLineWith({dataDir.string(), "falling back to an in-memory store"}));
    // Compared with a fresh MemoryBackend's own description, so the test does not depend on its
    // wording.
    EXPECT_EQ(store->backend().description(), MemoryBackend().description());
    store->setInt("coins", 3);
    // The game must be able to go on as usual, so saving to the fallback succeeds even though it
    // lasts no longer than the process.
    EXPECT_TRUE(store->save());
    EXPECT_EQ(store->getInt("coins"), 3);
  }
}

// ---------------------------------------------------------------- data folder

class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name) : name_(name) {
    // The value is copied because the pointer from getenv may stop being valid once the variable
    // is changed. An unset variable leaves saved_ empty, which differs from one set to "".
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  ~ScopedEnv() { set(saved_); }
  // No value removes the variable, while an empty string sets it to empty; the cases below need
  // both.
  void set(const std::optional<std::string>& value) {
    if (value)
      setenv(name_, value->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Kept as a pointer, not a copy, so the name must outlive the object; the callers pass string
  // literals.
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(StoreDataDir, FollowsXdgDataHomeThenHome) {
  struct Case {
    std::optional<std::string> xdg, home;
    fs::path expected;
  };
  const Case cases[] = {
      {"/srv/xdg", "/home/ailsa", "/srv/xdg/glenmarrow"},
      {std::nullopt, "/home/ailsa", "/home/ailsa/.local/share/glenmarrow"},
      {"", "/home/ailsa", "/home/ailsa/.local/share/glenmarrow"},
      {"relative/xdg", "/home/ailsa", "/home/ailsa/.local/share/glenmarrow"},  // ignored, as XDG says
  };
  // Both variables are put back when the test ends, on failure as well, so later tests see the
  // real environment.
  ScopedEnv xdg("XDG_DATA_HOME"), home("HOME");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.string());
    xdg.set(c.xdg);
    home.set(c.home);
    // The folder "glenmarrow" is added to an absolute XDG_DATA_HOME. An unset, empty or relative
    // one gives way to .local/share under HOME.
    EXPECT_EQ(defaultDataDir(), c.expected);
  }
}

}  // namespace
}  // namespace gm
