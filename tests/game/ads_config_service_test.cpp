// The configuration service against the live reference server: what is
// sent, how each answer becomes a list, and what each server fault leads to.
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "game/ads/ad_config.h"
#include "game/ads/config_answers.h"
#include "tests/game/ad_fixture.h"

namespace gm {
namespace {

using test::AdScene;
using test::answers;

// The readers write into the caller's variables, so each case starts with an empty list and type
// 1. A type that can't be read must leave that 1 alone: "1#5~x" yields neither codes nor a new
// type, while "5#1~2" yields {5, 1} and type 2.
TEST(AdAnswerReaders, ReadCodesAndTypesAsTheServerWritesThem) {
  struct Case {
    const char* text;
    bool interstitial;
    std::vector<int> codes;
    int type;  // fulladType after reading, from a start of 1
  } cases[] = {
      {"5", false, {5}, 1},
      {"1#5", false, {1, 5}, 1},
      {"5\n", false, {5}, 1},
      {" -3 # +7 ", false, {-3, 7}, 1},
      {"", false, {}, 1},
      {"1#x#5", false, {1}, 1},  // cut at the first bad piece
      {"1##5", false, {1}, 1},
      {"99999999999", false, {}, 1},
      {"1#5~1", true, {1, 5}, 1},
      {"5#1~2", true, {5, 1}, 2},
      {"1#5", true, {}, 1},   // no "~": the whole text is not a type
      {"2", true, {}, 2},     // a type, then no codes to cut out
      {"4~9~3", true, {4}, 3},  // type after the last "~", codes before the first
      {"1#5~x", true, {}, 1},
  };
  for (const Case& c : cases) {
    std::vector<int> codes;
    int type = 1;
    // Both readers share one table. readCodeList is not given the type, so the column holds 1 for
    // its cases.
    if (c.interstitial) readInterstitialAnswer(c.text, type, codes);
    else readCodeList(c.text, codes);
    EXPECT_EQ(codes, c.codes) << "answer \"" << c.text << "\"";
    EXPECT_EQ(type, c.type) << "answer \"" << c.text << "\"";
  }
}

TEST(AdSettings, MalformedValuesAreReportedAndTheDefaultsKept) {
  Settings s = Settings::fromJson(nlohmann::json::parse(R"({"adServer": "ftp://x", "ads": {"appId": "12a4",
      "bannerNetworks": "5;6", "interstitialNetworks": "", "rewardedNetworks": "4, 6", "requestTimeout": -1,
      "adColony": {"appId": "app123"}}})"), "settings.json");
  // The log is static, so lines left by earlier tests could satisfy the contains checks below. It
  // is cleared after fromJson, which leaves AdConfig::read as the source of the lines looked for.
  Log::clear();
  AdConfig c = AdConfig::read(&s);
  EXPECT_TRUE(c.server.empty());
  EXPECT_EQ(c.bannerNetworks, std::vector<int>{5});
  EXPECT_TRUE(c.interstitialNetworks.empty());
  // A space after the comma is accepted: "4, 6" reads as {4, 6}.
  EXPECT_EQ(c.rewardedNetworks, (std::vector<int>{4, 6}));
  EXPECT_EQ(c.requestTimeout, 10.f);
  for (const char* what : {"adServer: \"ftp://x\"", "ads.appId: \"12a4\"", "ads.bannerNetworks: \"5;6\"",
                           "ads.requestTimeout", "ads.adColony.appId: \"app123\""})
    EXPECT_TRUE(Log::contains(what)) << what;
}

TEST(AdConfigurationService, SendsTheSevenFieldsToEachPathOnTheFirstFrameOnly) {
  AdScene scene(answers("5", "1#5~1", "1"));
  EXPECT_EQ(scene.server.requestsTo("/sdk/banner.aspx"), 0);  // not before the first frame
  // configured() does not accept the very first frame as done, because that is the frame on which
  // the requests go out.
  ASSERT_TRUE(scene.configured());
  // Thirty more frames give a repeated request time to reach the server's log, where it would
  // upset the exact counts below.
  scene.pump(0.5);
  // This refers to the server object's own vector. requestsTo() drains the pipe into the same
  // vector, so the reference stays good across that call, but an iterator or element reference
  // might not.
  auto& reqs = scene.server.requests();
  std::vector<std::string> posts;
  for (auto& r : reqs)
    if (r["method"] == "POST") posts.push_back(r["path"]);
  // All three in flight together: the server may log them in any order.
  std::sort(posts.begin(), posts.end());
  EXPECT_EQ(posts, (std::vector<std::string>{"/sdk/banner.aspx", "/sdk/inter.aspx", "/sdk/reward.aspx"}));
  // The probe goes to a path that is absent from the sorted POST list, so it is counted apart.
  EXPECT_EQ(scene.server.requestsTo("/android/jsads1.aspx"), 1);
  for (auto& r : reqs) {
    if (r["method"] != "POST") continue;
    const auto& form = r["form"];
    // The count makes a field added to the form fail here even though no check below names it.
    EXPECT_EQ(form.size(), 7u);
    EXPECT_EQ(form["AppId"], "4721");
    EXPECT_EQ(form["appver"], "1.0.0");
    EXPECT_EQ(form["model"], "Headless");
    EXPECT_EQ(form["language"], "English");
    EXPECT_EQ(form["appname"], "Glenmarrow Dash");
    const std::string id = form["id"];
    EXPECT_GE(id.size(), 32u);  // hashed, never the raw machine name
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  }
}

// The current network is the first code that survives the filter, in the server's order:
// "4#1#6#5~1" becomes {1, 5}, so fullAdId is 1. With nothing left, fullAdId falls back to 5 and
// rewardAdId to 1. The banner has a case of its own: "4#6" is read but filtered down to nothing
// and gives bannerId 3, not the 5 that holds when there is no server.
TEST(AdConfigurationService, AnswersBecomeFilteredListsAndCurrentNetworks) {
  struct Case {
    const char *banner, *inter, *reward;
    std::vector<int> bannerList, interList, rewardList;
    int bannerId, fullAdId, rewardAdId, fulladType;
  } cases[] = {
      {"5", "1#5~1", "1", {5}, {1, 5}, {1}, 5, 1, 1, 1},
      {"6#5", "5#1~2", "6#4", {5}, {5, 1}, {}, 5, 5, 1, 2},
      {"", "1#5", "", {}, {}, {}, 5, 5, 1, 1},
      {"4#6", "2", "1\n", {}, {}, {1}, 3, 5, 1, 2},
      {"4#6#5", "4#1#6#5~1", "6#4", {5}, {1, 5}, {}, 5, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("answers ") + c.banner + " | " + c.inter + " | " + c.reward);
    // The requests go out on the first frame only, so each set of answers needs a new server and a
    // new manager.
    AdScene scene(answers(c.banner, c.inter, c.reward));
    ASSERT_TRUE(scene.configured());
    EXPECT_EQ(scene.ads->bannerPriority, c.bannerList);
    EXPECT_EQ(scene.ads->fulladPriority, c.interList);
    EXPECT_EQ(scene.ads->videoadPriority, c.rewardList);
    EXPECT_EQ(scene.ads->bannerId, c.bannerId);
    EXPECT_EQ(scene.ads->fullAdId, c.fullAdId);
    EXPECT_EQ(scene.ads->rewardAdId, c.rewardAdId);
    EXPECT_EQ(scene.ads->fulladType, c.fulladType);
  }
}

// allNetworks() widens the filters, so "6#4#1#7~1" passes whole and its first code, 6, becomes
// current. The three flags are set as soon as the lists are read. AdColony's own configuration
// completes later, which is why is_ADC_Configured is checked after another half second.
TEST(AdConfigurationService, WiderFiltersStartTheNetworksTheListsName) {
  AdScene scene(answers("4#5", "6#4#1#7~1", "4#6#1"), test::allNetworks());
  ASSERT_TRUE(scene.configured());
  EXPECT_EQ(scene.ads->fulladPriority, (std::vector<int>{6, 4, 1, 7}));
  EXPECT_EQ(scene.ads->fullAdId, 6);
  EXPECT_EQ(scene.ads->bannerId, 4);
  EXPECT_TRUE(scene.ads->startApp && scene.ads->adCol && scene.ads->facebook);
  scene.pump(0.5);
  EXPECT_TRUE(AdEngine::is_ADC_Configured);
}

TEST(AdConfigurationService, RulesChooseByApplicationAndModel) {
  nlohmann::json rules = answers("5", "1~1", "1");
  // Both rules match this game. The expected {5, 5} comes from the earlier one, which also names
  // the model; the 9 of the later rule is not used.
  rules["rules"] = {{{"AppId", "4721"}, {"model", "Headless"}, {"banner", "5#5"}}, {{"AppId", "4721"}, {"banner", "9"}}};
  AdScene scene(rules);
  ASSERT_TRUE(scene.configured());
  EXPECT_EQ(scene.ads->bannerPriority, (std::vector<int>{5, 5}));  // twice stays twice
  EXPECT_EQ(scene.ads->fulladPriority, std::vector<int>{1});      // the default fills what the rule leaves out
}

TEST(AdConfigurationService, TheProbeMarkerForbidsTheNativeBanner) {
  const std::string marker = "https://play.google.com/store/apps/developer?id=Glenmarrow+Games";
  // The first entry spells out std::pair because the list takes its element type from it; the
  // braced entries are then converted to that type. The marker with a newline after it must not
  // count, so the body has to match exactly.
  for (const auto& [body, blank] : {std::pair{marker, true}, {marker + "\n", false}, {std::string(""), false}}) {
    AdScene scene(answers("5", "1~1", "1", body));
    ASSERT_TRUE(scene.configured());
    scene.pump(0.3);
    EXPECT_EQ(scene.ads->nativeAdBlank, blank) << "probe body \"" << body << "\"";
  }
}

// One test per server fault: the game runs on, no frame waits for the
// network (a blocking call would hold a frame for the whole delay), and the
// answer's list ends as an error leaves it.
struct ServerFault {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  nlohmann::json fault;
  bool bannerRead;  // the banner answer "5" still arrives and is read
};

class AdServerFaults : public ::testing::TestWithParam<ServerFault> {};

TEST_P(AdServerFaults, LeaveTheGameRunningAndTheListsAsAnErrorLeavesThem) {
  const ServerFault& c = GetParam();
  nlohmann::json rules = answers("5", "1#5~1", "1");
  // The banner and interstitial paths get the same fault, while the reward path stays healthy as
  // the control.
  rules["faults"] = {{"/sdk/banner.aspx", c.fault}, {"/sdk/inter.aspx", c.fault}};
  AdScene scene(rules);
  // AdScene sets the request timeout to 2 s, so 2.6 s is enough for a silent server or a 3 s delay
  // to end by timeout. The 1 s limit on a frame leaves room for a slow machine and still catches a
  // frame held for that long.
  double longest = scene.pump(2.6);
  EXPECT_LT(longest, 1.0) << "a frame waited for the network";
  EXPECT_EQ(scene.ads->requestsInFlight(), 0) << "every request ends, by answer or by timeout";
  EXPECT_EQ(scene.ads->bannerPriority, c.bannerRead ? std::vector<int>{5} : std::vector<int>{});
  EXPECT_EQ(scene.ads->bannerId, 5);  // read, or empty: both come to 5
  // Faults that let the banner through have no common interstitial result: a delayed "1#5~1" is
  // read in full, but the malformed body "5#?" has no "~" and so gives no codes. The list is
  // therefore checked only where nothing arrives.
  if (!c.bannerRead) {
    EXPECT_TRUE(scene.ads->fulladPriority.empty());
    EXPECT_EQ(scene.ads->fullAdId, 5);
  }
  EXPECT_EQ(scene.ads->videoadPriority, std::vector<int>{1});  // the healthy path is unaffected
  // pump(2.6) runs int(2.6 * 60 + 0.5) = 156 frames, and none are lost or added while requests
  // fail.
  EXPECT_EQ(scene.h.world().time().frameCount(), 156);
}

// The delays lie on both sides of the 2 s timeout: 0.5 s is still read, 3 s is not. The huge body
// is 3 << 20 = 3,145,728 bytes and must end as an error, not as a list. "5#?" counts as read
// because the list is cut at the bad piece, leaving {5}.
INSTANTIATE_TEST_SUITE_P(
    EachMode, AdServerFaults,
    ::testing::Values(ServerFault{"refuse", {{"mode", "refuse"}}, false},
                      ServerFault{"short_delay", {{"mode", "delay"}, {"seconds", 0.5}}, true},
                      ServerFault{"delay_past_the_timeout", {{"mode", "delay"}, {"seconds", 3}}, false},
                      ServerFault{"silent", {{"mode", "silent"}}, false},
                      ServerFault{"trickle", {{"mode", "trickle"}, {"seconds", 0.3}}, true},
                      ServerFault{"error_status", {{"mode", "status"}, {"status", 500}}, false},
                      ServerFault{"huge_body", {{"mode", "huge"}, {"bytes", 3 << 20}}, false},
                      ServerFault{"malformed", {{"mode", "malformed"}, {"body", "5#?"}}, true},
                      ServerFault{"truncated", {{"mode", "truncated"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AdConfigurationService, WithoutAServerTheListsStayEmptyAndTheFallbacksHold) {
  // A plain Harness, unlike AdScene, is given no adServer setting, and h.http() keeps a record in
  // which any request would show up. Requests would leave on the first frame, so three frames are
  // enough.
  Harness h;
  GameObject* engine = h.world().createObject("Engine");
  auto* ads = engine->addComponent<AdEngine>();
  h.frames(3);
  EXPECT_TRUE(h.http().requests().empty());
  EXPECT_TRUE(ads->bannerPriority.empty());
  EXPECT_EQ(ads->bannerId, 5);
  EXPECT_EQ(ads->fullAdId, 5);
  EXPECT_EQ(ads->rewardAdId, 1);
}

}  // namespace
}  // namespace gm
