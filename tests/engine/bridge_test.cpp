// Host bridge: typed calls, the call log, and every way a call can fail.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/bridge/host_bridge.h"

namespace gm {
namespace {

// Drives host calls against an in-memory activity object and checks what came back, what the log
// kept and how each failure is reported. SetUp registers lambdas that write into the fixture's own
// members, then binds their object as the static field ctx of kActivity, so a test calls through
// the bridge and reads those members to learn whether the host ran. Two parameterized suites build
// on the same fixture and feed names or argument lists through the untyped invoke. The last test
// works on a HostObject directly, with no bridge.
constexpr const char* kActivity = "com.games.apps.main.MainPanelActivity";

// A stand-in activity whose methods record what reached them.
class BridgeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = std::make_shared<HostObject>();
    // The parameter and return types of each lambda become the declared signature that calls are
    // checked against. Because echo takes and returns BridgeValue, it accepts an argument of any
    // type, and its result can only be checked once it has run.
    ctx->method("hideSplashView", [this] { ++splashHides; })
        .method("submitScoreOnGBoard",
                [this](int score, const std::string& board) {
                  lastScore = score;
                  lastBoard = board;
                })
        .method("isLogin", [this] {
          ++loginQueries;
          return signedIn;
        })
        .method("ShareOption", [](std::string text) { return "shared:" + text; })
        .method("scale", [](float x) { return x * 2.0f; })
        .method("echo", [](BridgeValue v) { return v; })
        .method("failHard", []() -> int { throw std::logic_error("sign-in service down"); })
        .method("failOdd", [] { throw 42; });
    // The bridge and the fixture now share one object, so methods a test adds through ctx later
    // are callable through the bridge at once.
    bridge.bindStatic(kActivity, "ctx", ctx);
  }

  HostBridge bridge;
  std::shared_ptr<HostObject> ctx;
  int splashHides = 0;
  // Starts at a value no test submits, so finding -1 afterwards proves the host method never ran.
  int lastScore = -1;
  std::string lastBoard;
  int loginQueries = 0;
  // Read by isLogin at call time; changing it between two calls changes the second answer.
  bool signedIn = true;
};

using BridgeCalls = BridgeFixture;

TEST_F(BridgeCalls, TypedArgumentsAndResultsCrossBothWays) {
  bridge.call(kActivity, "ctx", "submitScoreOnGBoard", 120, "Best Score");
  EXPECT_EQ(lastScore, 120);
  EXPECT_EQ(lastBoard, "Best Score");

  EXPECT_TRUE(bridge.callStatic<bool>(kActivity, "ctx", "isLogin"));
  signedIn = false;
  EXPECT_FALSE(bridge.callStatic<bool>(kActivity, "ctx", "isLogin"));
  // Two queries for two calls: each one reached the host, and no earlier answer was reused.
  EXPECT_EQ(loginQueries, 2);

  EXPECT_EQ(bridge.callStatic<std::string>(kActivity, "ctx", "ShareOption", std::string("run 42")), "shared:run 42");
  EXPECT_FLOAT_EQ(bridge.callStatic<float>(kActivity, "ctx", "scale", 0.75), 1.5f);  // a double literal goes as float
  EXPECT_EQ(bridge.callStatic<int>(kActivity, "ctx", "echo", 7), 7);
  EXPECT_EQ(bridge.callStatic<BridgeValue>(kActivity, "ctx", "echo", true), BridgeValue(true));

  // A result nobody asked for is dropped, not an error.
  EXPECT_NO_THROW(bridge.call(kActivity, "ctx", "ShareOption", "text"));
}

TEST_F(BridgeCalls, RecordsEveryCallInOrderFailuresFlagged) {
  // Made before recording starts, which is also why the count for hideSplashView is still 0
  // further down.
  bridge.call(kActivity, "ctx", "hideSplashView");
  EXPECT_TRUE(bridge.calls().empty()) << "nothing is logged until recording is on";

  bridge.setRecording(true);
  bridge.call(kActivity, "ctx", "submitScoreOnGBoard", 7, "Best Score");
  bridge.callStatic<bool>(kActivity, "ctx", "isLogin");
  // Three kinds of failure follow: a refusal by the bridge, a standard exception from the host,
  // and a thrown int. Each must reach the caller and still leave a log entry, so two successes and
  // three failures make five.
  EXPECT_THROW(bridge.call(kActivity, "ctx", "noSuchMethod", 1), BridgeError);
  EXPECT_THROW(bridge.call(kActivity, "ctx", "failHard"), std::logic_error);
  EXPECT_THROW(bridge.call(kActivity, "ctx", "failOdd"), int);

  const auto& log = bridge.calls();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].className, kActivity);
  EXPECT_EQ(log[0].field, "ctx");
  EXPECT_EQ(log[0].method, "submitScoreOnGBoard");
  EXPECT_EQ(log[0].arguments, (std::vector<BridgeValue>{7, std::string("Best Score")}));
  EXPECT_FALSE(log[0].failed);
  EXPECT_EQ(log[1].result, BridgeValue(true));
  EXPECT_EQ(describeBridgeCall(log[0]),
            "com.games.apps.main.MainPanelActivity.ctx.submitScoreOnGBoard(7, \"Best Score\") -> none");

  EXPECT_TRUE(log[2].failed);
  // The arguments are kept even though no method received them.
  EXPECT_EQ(log[2].arguments, std::vector<BridgeValue>{1});
  // With no declared signature to quote, the message builds one from what the caller sent: the
  // single argument 1 gives (int).
  EXPECT_NE(log[2].error.find("has no method noSuchMethod(int)"), std::string::npos) << log[2].error;
  EXPECT_TRUE(log[3].failed);
  EXPECT_EQ(log[3].error, "sign-in service down");
  // Only the flag is checked, since a thrown int carries no message text to compare.
  EXPECT_TRUE(log[4].failed);

  EXPECT_EQ(bridge.countCalls("isLogin"), 1u);
  EXPECT_EQ(bridge.countCalls("noSuchMethod"), 1u);
  EXPECT_EQ(bridge.countCalls("hideSplashView"), 0u);
  ASSERT_NE(bridge.lastCall("failHard"), nullptr);
  EXPECT_EQ(bridge.lastCall("failHard")->error, "sign-in service down");

  bridge.clearCalls();
  EXPECT_TRUE(bridge.calls().empty());
  EXPECT_EQ(bridge.countCalls("isLogin"), 0u);
}

TEST_F(BridgeCalls, NestedHostCallsAreLoggedAfterTheCallThatMadeThem) {
  // The host calling back into the bridge grows the log mid-call; the outer
  // entry must keep its place and its own result, and its arguments must stay valid.
  ctx->method("relay", [this](const std::string& text) {
    // The log grows from one entry to 65 while text, a reference to the outer call's argument, is
    // still needed by the return below. Storage that moved with the log would leave that reference
    // dangling.
    for (int i = 0; i < 64; ++i) bridge.call(kActivity, "ctx", "hideSplashView");
    return text + "!";
  });
  bridge.setRecording(true);
  EXPECT_EQ(bridge.callStatic<std::string>(kActivity, "ctx", "relay", "long enough to live on the heap"),
            "long enough to live on the heap!");
  ASSERT_EQ(bridge.calls().size(), 65u);
  // The outer call takes its place when it starts, not when it finishes, so it comes first
  // although all 64 nested calls end before it.
  EXPECT_EQ(bridge.calls().front().method, "relay");
  EXPECT_EQ(bridge.calls().front().result, BridgeValue(std::string("long enough to live on the heap!")));
  EXPECT_EQ(bridge.countCalls("hideSplashView"), 64u);
}

TEST_F(BridgeCalls, HostThatDropsItselfMidCallFinishesTheCall) {
  ctx->method("exit_Activity", [this] {
    // Together with the reset below, this gives up both lasting handles while the lambda is still
    // running. The call must hold one of its own until the method returns, or the lambda would be
    // destroyed under itself.
    bridge.unbindStatic(kActivity, "ctx");
    ctx.reset();  // the bridge's handle is now the last one
    return std::string("left");
  });
  EXPECT_EQ(bridge.callStatic<std::string>(kActivity, "ctx", "exit_Activity"), "left");
  // Looking up an unbound field gives null rather than throwing.
  EXPECT_EQ(bridge.staticObject(kActivity, "ctx"), nullptr);
}

struct MissingCase {
  const char* className;
  const char* field;
  const char* method;
  BridgeFailure failure;
  const char* message;
  const char* name;  // of the case, for the test list
};

class BridgeMissingNames : public BridgeFixture, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(BridgeMissingNames, NameTheMissingPartExactly) {
  // A class with no fields gets the lookup past the class and makes it stop at the field.
  bridge.defineClass("com.x.Bare");
  // A field bound to null exists but holds nothing, which must be reported as NullField and not as
  // MissingField.
  bridge.bindStatic("com.x.Empty", "ctx", nullptr);
  const MissingCase& c = GetParam();
  try {
    // The one int argument is what puts (int) into the expected messages for missing methods.
    bridge.invoke(c.className, c.field, c.method, {BridgeValue(3)});
    FAIL() << "expected a BridgeError";
  } catch (const BridgeError& e) {
    EXPECT_EQ(e.failure(), c.failure);
    EXPECT_STREQ(e.what(), c.message);
    EXPECT_EQ(e.site().className, c.className);
    // No argument is at fault when a name is missing, and -1 says so.
    EXPECT_EQ(e.argumentIndex(), -1);
  }
}

// The rows follow the lookup: class, field, object, method. Where several parts are absent, the
// first is the one named: com.x.Y has no ctx or foo either, yet only the class is reported. The
// case names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Bridge, BridgeMissingNames,
    ::testing::Values(
        MissingCase{"com.x.Y", "ctx", "foo", BridgeFailure::MissingClass, "no host class com.x.Y", "Class"},
        MissingCase{"com.x.Bare", "ctx", "foo", BridgeFailure::MissingField,
                    "class com.x.Bare has no static field ctx", "Field"},
        MissingCase{kActivity, "instance", "isLogin", BridgeFailure::MissingField,
                    "class com.games.apps.main.MainPanelActivity has no static field instance", "FieldOfAKnownClass"},
        MissingCase{"com.x.Empty", "ctx", "foo", BridgeFailure::NullField, "com.x.Empty.ctx holds no host object",
                    "ObjectInTheField"},
        MissingCase{kActivity, "ctx", "foo", BridgeFailure::MissingMethod,
                    "com.games.apps.main.MainPanelActivity.ctx has no method foo(int)", "Method"},
        // Method names are exact, case included, as in Java.
        MissingCase{kActivity, "ctx", "islogin", BridgeFailure::MissingMethod,
                    "com.games.apps.main.MainPanelActivity.ctx has no method islogin(int)", "MethodInOtherCase"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ArgumentCase {
  const char* name;
  std::vector<BridgeValue> arguments;
  BridgeFailure failure;
  // Zero-based position of the first argument at fault; for a wrong count, the first one missing
  // or the first one too many.
  int index;
  const char* detail;
};

class BridgeArguments : public BridgeFixture, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(BridgeArguments, MismatchIsRefusedBeforeTheHostRuns) {
  const ArgumentCase& c = GetParam();
  try {
    bridge.invoke(kActivity, "ctx", "submitScoreOnGBoard", c.arguments);
    FAIL() << "expected a BridgeError";
  } catch (const BridgeError& e) {
    EXPECT_EQ(e.failure(), c.failure);
    EXPECT_EQ(e.argumentIndex(), c.index);
    EXPECT_EQ(e.site().method, "submitScoreOnGBoard");
    const std::string message = e.what();
    // Here the method was found, so the message quotes its declared parameters, not the types that
    // were sent.
    EXPECT_NE(message.find("MainPanelActivity.ctx.submitScoreOnGBoard(int, string)"), std::string::npos) << message;
    // For the tooFew case, {5} fills index 0 and leaves the string absent, so the text sought is
    // "argument index 1 is missing".
    EXPECT_NE(message.find("argument index " + std::to_string(c.index) + " " + c.detail), std::string::npos)
        << message;
  }
  EXPECT_EQ(lastScore, -1) << "the host must not run on a refused call";
}

// Where both arguments are wrong, as in swapped, the lower index is reported. A float is refused
// for an int even when its value is whole, as 5.0 is.
INSTANTIATE_TEST_SUITE_P(
    Bridge, BridgeArguments,
    ::testing::Values(
        ArgumentCase{"none", {}, BridgeFailure::ArgumentCount, 0, "is missing"},
        ArgumentCase{"tooFew", {5}, BridgeFailure::ArgumentCount, 1, "is missing"},
        ArgumentCase{"tooMany", {5, std::string("b"), true}, BridgeFailure::ArgumentCount, 2, "is extra"},
        ArgumentCase{"swapped", {std::string("b"), 5}, BridgeFailure::ArgumentType, 0, "is string, expected int"},
        ArgumentCase{"floatForInt", {5.0f, std::string("b")}, BridgeFailure::ArgumentType, 0,
                     "is float, expected int"},
        // A wrong type is named ahead of a wrong count.
        ArgumentCase{"wrongAndExtra", {5, false, 1}, BridgeFailure::ArgumentType, 1, "is bool, expected string"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeCalls, ResultOfTheWrongTypeIsABridgeError) {
  // Declared type known: refused before the host runs.
  try {
    bridge.callStatic<int>(kActivity, "ctx", "isLogin");
    FAIL() << "expected a BridgeError";
  } catch (const BridgeError& e) {
    EXPECT_EQ(e.failure(), BridgeFailure::ResultType);
    EXPECT_NE(std::string(e.what()).find("isLogin() -> bool returns bool, but the caller expects int"),
              std::string::npos)
        << e.what();
  }
  // Still zero, so the refusal came from the declared bool alone, without running the host.
  EXPECT_EQ(loginQueries, 0);
  // A method that returns nothing is refused in the same way when the caller expects a value.
  EXPECT_THROW(bridge.callStatic<bool>(kActivity, "ctx", "hideSplashView"), BridgeError);
  EXPECT_EQ(splashHides, 0);

  // Untyped result: the host runs, then the value is checked.
  try {
    bridge.callStatic<int>(kActivity, "ctx", "echo", "seven");
    FAIL() << "expected a BridgeError";
  } catch (const BridgeError& e) {
    EXPECT_EQ(e.failure(), BridgeFailure::ResultType);
    EXPECT_NE(std::string(e.what()).find("returned string, but the caller expects int"), std::string::npos)
        << e.what();
  }
}

TEST_F(BridgeCalls, HostExceptionsPropagateUnchanged) {
  try {
    bridge.callStatic<int>(kActivity, "ctx", "failHard");
    FAIL() << "expected the host's exception";
  } catch (const BridgeError&) {
    FAIL() << "the host's exception must not be wrapped";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "sign-in service down");
  }
  EXPECT_THROW(bridge.call(kActivity, "ctx", "failOdd"), int);

  // A BridgeError the host itself raises (from a call of its own) is the host's, and passes through too.
  ctx->method("nested", [this] { bridge.call("com.x.Gone", "ctx", "foo"); });
  try {
    bridge.call(kActivity, "ctx", "nested");
    FAIL() << "expected the inner BridgeError";
  } catch (const BridgeError& e) {
    EXPECT_EQ(e.failure(), BridgeFailure::MissingClass);
    // The site is that of the inner call, com.x.Gone, not the activity's nested method, so the
    // outer call did not rewrite the error on its way through.
    EXPECT_EQ(e.site().className, "com.x.Gone");
  }
}

TEST(BridgeHostObject, MethodNamesAreRegisteredOnceAndSignaturesDeduced) {
  HostObject obj;
  obj.method("setAdLayout", [](int, int) {});
  obj.method("label", [](std::string_view text, bool loud) { return std::string(text) + (loud ? "!" : ""); });
  // A name holds one method: a second registration is refused even with different parameters, so
  // there is no overloading.
  EXPECT_THROW(obj.method("setAdLayout", [] {}), std::invalid_argument);

  ASSERT_NE(obj.findMethod("label"), nullptr);
  EXPECT_EQ(obj.findMethod("setAdLayout")->signature("setAdLayout"), "setAdLayout(int, int) -> none");
  // Both string_view and std::string appear as string in a signature.
  EXPECT_EQ(obj.findMethod("label")->signature("label"), "label(string, bool) -> string");
  EXPECT_EQ(obj.findMethod("label")->invoke(std::vector<BridgeValue>{std::string("go"), true}),
            BridgeValue(std::string("go!")));

  // Removal frees the name, so it can be registered again with another signature: two ints before,
  // one int after.
  obj.removeMethod("setAdLayout");
  EXPECT_FALSE(obj.hasMethod("setAdLayout"));
  obj.method("setAdLayout", [](int) {});
  EXPECT_EQ(obj.findMethod("setAdLayout")->parameters(), std::vector<BridgeType>{BridgeType::Int});
}

}  // namespace
}  // namespace gm
