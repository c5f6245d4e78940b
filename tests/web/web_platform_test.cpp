// The browser front end's portable parts, natively: the save game's text
// format and slot back end, key names, the page's config.json and the state
// report the browser tests read.
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "platform/headless/harness.h"
#include "platform/web/state_report.h"
#include "platform/web/text_slot_store.h"
#include "platform/web/web_config.h"
#include "platform/web/web_key_names.h"

namespace gm {
namespace {

// Keeps the texts in memory and lets a test seed or inspect the raw slots. Tests hold it by shared
// pointer next to the store, so the texts outlive any one store and a second store over the same
// object stands for a restart.
struct MapSlots : TextSlots {
  std::map<std::string, std::string> slots;
  bool full = false;  // every write refused, as a full quota does
  std::optional<std::string> read(const std::string& slot) override {
    auto it = slots.find(slot);
    // An absent slot gives no value at all, which differs from a slot that holds an empty text.
    return it == slots.end() ? std::nullopt : std::optional(it->second);
  }
  // A refused write fills in the error and leaves the slot's earlier text as it was.
  bool write(const std::string& slot, const std::string& text, std::string& error) override {
    if (full) {
      error = "QuotaExceededError: the quota has been exceeded";
      return false;
    }
    slots[slot] = text;
    return true;
  }
};

// The clock is fixed so that the name of a set-aside slot can be predicted: a bad "save" moves to
// "save.bad-20261224T031500Z".
std::shared_ptr<TextSlotBackend> backendOver(std::shared_ptr<MapSlots> slots) {
  return std::make_shared<TextSlotBackend>(slots, "save", [] { return std::string("20261224T031500Z"); });
}

TEST(WebSaveGame, ValuesSurviveARestartWithTheirKinds) {
  auto slots = std::make_shared<MapSlots>();
  {
    KeyValueStore store(backendOver(slots));
    store.setInt("Total_money", -7);
    // The literal is split after \xA7 because a hex escape takes every hex digit that follows, and
    // the "a" of "ais" would be read as part of it.
    store.setString("language_select", "Fran\xC3\xA7" "ais \"quoted\"");
    // Saved once before it is deleted, so the second save has to take the key out of a text that
    // already held it.
    store.setInt("gone", 1);
    ASSERT_TRUE(store.save());
    store.deleteKey("gone");
    ASSERT_TRUE(store.save());
  }
  KeyValueStore again(backendOver(slots));
  EXPECT_EQ(again.getInt("Total_money"), -7);
  EXPECT_EQ(again.getString("language_select"), "Fran\xC3\xA7" "ais \"quoted\"");
  EXPECT_FALSE(again.hasKey("gone"));
  // The key is known to exist here, so this fails only if the stored number reads back as a
  // non-empty text.
  EXPECT_FALSE(again.hasKey("Total_money") && again.getString("Total_money") != "");
}

// Paths in the messages are JSON Pointers, where a slash inside a key is written ~1: the key "a/b"
// shows as /entries/a~1b. The value 4294967296 is 2^32, a whole number too large for 32 bits.
TEST(WebSaveGame, BadTextsAreRejectedNamingWhatAndWhere) {
  struct Case { const char* text; const char* error; };
  const Case cases[] = {
      {"{not json", "save: is not JSON"},
      {"[1, 2]", "save: is not a save of this game"},
      {R"({"other": "app"})", "save: is not a save of this game"},
      {R"({"glenmarrow": "store", "version": 2, "entries": {}})", "save: /version: expected 1, found 2"},
      {R"({"glenmarrow": "store", "version": 1})", "save: /entries: expected an object"},
      {R"({"glenmarrow": "store", "version": 1, "entries": {"a/b": 1.5}})",
       "save: /entries/a~1b: expected a whole number or a text, found 1.5"},
      {R"({"glenmarrow": "store", "version": 1, "entries": {"big": 4294967296}})",
       "save: /entries/big: expected a whole number or a text, found 4294967296"},
  };
  for (const Case& c : cases) {
    DecodedStore d = decodeStoreText(c.text, "save");
    // Only the start is compared, so a message may go on with further detail. A message shorter
    // than expected fails the comparison, since substr then returns just what there is.
    EXPECT_EQ(d.error.substr(0, std::string(c.error).size()), c.error) << c.text << " gave: " << d.error;
    EXPECT_TRUE(d.entries.empty()) << c.text;
  }
}

TEST(WebSaveGame, AForeignValueIsKeptAsideAndTheGameStartsFromDefaults) {
  auto slots = std::make_shared<MapSlots>();
  slots->slots["save"] = "{\"theirs\": true}";
  Log::clear();
  // Building the store already reads the slot and moves the foreign text aside; no save is needed
  // for that.
  KeyValueStore store(backendOver(slots));
  EXPECT_FALSE(store.hasKey("theirs"));
  EXPECT_EQ(slots->slots.at("save.bad-20261224T031500Z"), "{\"theirs\": true}");
  EXPECT_TRUE(Log::contains("it was kept as \"save.bad-20261224T031500Z\""));
  store.setInt("PolicyAccepted", 1);
  ASSERT_TRUE(store.save());
  EXPECT_EQ(decodeStoreText(slots->slots.at("save"), "save").entries.at("PolicyAccepted"), StoreValue(1));
}

TEST(WebSaveGame, AValueThatCannotBeKeptAsideIsNeverOverwritten) {
  auto slots = std::make_shared<MapSlots>();
  slots->slots["save"] = "garbage";
  slots->full = true;
  // The slots are full while the store loads, so the copy aside fails. The store has to remember
  // this: later saves are refused even once writes would succeed, because they would destroy the
  // only copy.
  KeyValueStore store(backendOver(slots));
  slots->full = false;  // the quota frees up later in the session
  store.setInt("Total_money", 5);
  EXPECT_FALSE(store.save());
  EXPECT_EQ(slots->slots.at("save"), "garbage");
  EXPECT_EQ(slots->slots.size(), 1u);
}

TEST(WebSaveGame, AFailedWriteKeepsTheChangesForTheNextSave) {
  auto slots = std::make_shared<MapSlots>();
  KeyValueStore store(backendOver(slots));
  store.setInt("Total_money", 5);
  slots->full = true;
  EXPECT_FALSE(store.save());
  EXPECT_FALSE(slots->slots.count("save"));
  slots->full = false;
  // No value is set again before this save, so it writes 5 only if the failed save left the change
  // pending.
  EXPECT_TRUE(store.save());
  EXPECT_EQ(decodeStoreText(slots->slots.at("save"), "save").entries.at("Total_money"), StoreValue(5));
}

// Letters follow the character typed, in lower case, so "z" on KeyY stays "z". Digits follow the
// physical key, so "!" on Digit1 is "1". A key without a name gives an empty text.
TEST(WebKeys, BrowserKeysHaveTheDesktopsNames) {
  struct Case { const char* key; const char* code; const char* name; };
  const Case cases[] = {
      {"ArrowLeft", "ArrowLeft", "left"}, {"w", "KeyW", "w"}, {"W", "KeyW", "w"},   // shift held
      {"z", "KeyY", "z"},                                                          // German layout
      {"!", "Digit1", "1"}, {"7", "Numpad7", "7"}, {" ", "Space", "space"}, {"Escape", "Escape", "escape"},
      {"GoBack", "", "escape"}, {"Enter", "Enter", "return"}, {"F11", "F11", "f11"},
      {"Shift", "ShiftLeft", "left shift"}, {"Dead", "Quote", ""}, {"AudioVolumeUp", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(webKeyName(c.key, c.code), c.name) << c.key << " / " << c.code;
  EXPECT_TRUE(webKeyLeftToBrowser("f5", false, false, false));
  EXPECT_TRUE(webKeyLeftToBrowser("r", true, false, false));
  EXPECT_FALSE(webKeyLeftToBrowser("f", false, false, false));
  EXPECT_FALSE(webKeyLeftToBrowser("space", false, false, false));
}

TEST(WebConfigFile, ReadsSettingsSeedAndScene) {
  // Each setting becomes one "name=value" text whatever its JSON type: 30 gives "frameRate=30" and
  // true gives "x=true".
  WebConfig c = parseWebConfig(R"({"settings": {"adServer": "http://127.0.0.1:9", "frameRate": 30, "x": true},
                                   "seed": 7, "scene": 1})", "config.json");
  EXPECT_EQ(c.overrides, (std::vector<std::string>{"adServer=http://127.0.0.1:9", "frameRate=30", "x=true"}));
  EXPECT_EQ(c.seed, 7u);
  EXPECT_EQ(c.scene, 1);
  // A blank file is accepted as a configuration without a seed, not reported as bad JSON.
  EXPECT_FALSE(parseWebConfig("  \n", "config.json").seed);
}

// The seed cases sit just outside both ends of the range, -1 and 2^32. A text that is not JSON has
// no path, hence the empty part between the colons.
TEST(WebConfigFile, MistakesNameTheFileAndPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"{", "config.json: : is not JSON"},
      {R"({"seed": -1})", "config.json: /seed: expected a whole number from 0 to 4294967295"},
      {R"({"seed": 4294967296})", "config.json: /seed: expected a whole number from 0 to 4294967295"},
      {R"({"settings": {"a": [1]}})", "config.json: /settings/a: expected a text, a number or true/false"},
      {R"({"sede": 1})", "config.json: /sede: unknown field"},
  };
  for (const auto& [text, error] : cases) {
    try {
      parseWebConfig(text, "config.json");
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << text << " was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, std::string(error).size()), error) << text;
    }
  }
}

TEST(WebStateReport, FollowsTheGameFromTheMenuIntoARun) {
  Harness h;
  h.world().random().setFixedSeed(7);
  // The same size as in the facts below, so the reported button position and the tap share one
  // pixel space.
  h.runtime().feedInput = [](Input& in) { in.setScreen(540, 960); };
  h.runtime().start(1);
  for (int i = 0; i < 60; ++i) h.runtime().frame(Harness::kFrame);
  // These values come from the caller, not the world: the report says 12 frames drawn although 60
  // were run.
  FrontEndFacts facts{12, 540, 960, false, "running"};
  auto menu = nlohmann::json::parse(stateReport(h.world(), facts));
  EXPECT_EQ(menu["scene"], "Scene_1");
  EXPECT_EQ(menu["menuStatus"], 2);
  EXPECT_EQ(menu["running"], false);
  EXPECT_EQ(menu["framesDrawn"], 12);

  auto play = nlohmann::json::parse(screenPointReport(h.world(), "MenuGroup/MainMenu/Buttons/Button_TapToPlay",
                                                      "HUDMainGroup/HUDCamera"));
  // Stops the test here if the button was not found, since the report is then "null" and has no x
  // or y to tap.
  ASSERT_TRUE(play.is_object());
  EXPECT_EQ(screenPointReport(h.world(), "No/Such", "HUDMainGroup/HUDCamera"), "null");
  // The tap is scheduled at the current frame count, so the frames run next play it.
  h.runtime().inputScript().tap(h.runtime().framesRun(), Vec2{play["x"].get<float>(), play["y"].get<float>()});
  for (int i = 0; i < 120; ++i) h.runtime().frame(Harness::kFrame);
  auto run = nlohmann::json::parse(stateReport(h.world(), facts));
  EXPECT_EQ(run["running"], true);
  EXPECT_EQ(run["runsStarted"], 1);
  EXPECT_GT(run["distance"].get<float>(), 0.f);
}

}  // namespace
}  // namespace gm
