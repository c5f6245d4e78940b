// HTTP: form encoding, the contract every client keeps (callbacks only inside
// poll, on the polling thread, one faulty callback isolated), the null and
// recording clients, and the libcurl client against a live cpp-httplib server
// on 127.0.0.1.
//
// The loopback tests need the cpp-httplib library linked with its pkg-config
// flags; those flags define CPPHTTPLIB_OPENSSL_SUPPORT, which is how this file
// knows the server is available. Without them the loopback tests are skipped,
// visibly, instead of breaking the link of the whole test binary.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/core/log.h"
#include "engine/net/http_client.h"
#include "engine/net/null_http_client.h"
#include "engine/net/recording_http_client.h"
#include "platform/native/curl_http.h"

#if defined(CPPHTTPLIB_OPENSSL_SUPPORT)
// Defined as 0 or 1 rather than left undefined, so it works both in #if and in the plain if inside
// contractClients().
#define GM_HTTP_LOOPBACK 1
#include <httplib.h>
#else
#define GM_HTTP_LOOPBACK 0
#endif

namespace gm {
namespace {

using namespace std::chrono_literals;

// Polls until every request is answered; the bound keeps a broken client from hanging the run.
bool pollUntilIdle(HttpClient& client, int maxPolls = 2000) {
  // With the default bound the sleeps add up to about 4 s at most (2000 polls, 2 ms each), so
  // whatever a test waits for has to finish well within that.
  for (int i = 0; i < maxPolls && client.pending() > 0; ++i) {
    client.poll();
    // Checked again after the poll so that the last answer costs no extra sleep, and clients that
    // answer on the first poll cost none at all.
    if (client.pending() > 0) std::this_thread::sleep_for(2ms);
  }
  // Also true when nothing was pending to begin with, so callers check separately that their
  // callbacks really ran.
  return client.pending() == 0;
}

// ---- form encoding --------------------------------------------------------

struct FormCase {
  // An ordered list, not a map: the last case repeats the name "a" and expects both values in
  // their original places, a=1&b=&a=2.
  FormFields fields;
  std::string encoded;
};

// In a form body a space becomes "+", so a literal "+" has to become %2B or the server would read
// it back as a space. UTF-8 text is encoded byte by byte with upper-case hex digits. The raw case
// passes an explicit length of 5 because its embedded zero byte would otherwise end the string
// after "a".
TEST(HttpUrlEncode, FormBodies) {
  const std::vector<FormCase> cases = {
      {{}, ""},
      {{{"a", "b"}}, "a=b"},
      {{{"name", "Ann Lee"}}, "name=Ann+Lee"},
      {{{"q", "a&b=c+d"}}, "q=a%26b%3Dc%2Bd"},
      {{{"keep", "AZaz09-._~"}}, "keep=AZaz09-._~"},
      {{{"other", "*/?#%!'()"}}, "other=%2A%2F%3F%23%25%21%27%28%29"},
      {{{"city", "Z\xC3\xBCrich"}}, "city=Z%C3%BCrich"},
      {{{"snow", "\xE2\x98\x83"}}, "snow=%E2%98%83"},
      {{{"raw", std::string("a\0\xff\r\n", 5)}}, "raw=a%00%FF%0D%0A"},
      {{{"k e&y", "v"}}, "k+e%26y=v"},
      {{{"a", "1"}, {"b", ""}, {"a", "2"}}, "a=1&b=&a=2"},
  };
  for (const auto& c : cases) EXPECT_EQ(urlEncodeForm(c.fields), c.encoded);
}

// Unlike urlEncodeForm, a component must not use "+" for a space, because outside form data a plus
// sign stands for itself. "a b" gives a%20b here but would give a+b in a form.
TEST(HttpUrlEncode, ComponentsUsePercentTwentyForSpace) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""}, {"a b", "a%20b"}, {"a+b", "a%2Bb"}, {"~user/x", "~user%2Fx"}, {"\xC3\xA9", "%C3%A9"}};
  for (const auto& [text, encoded] : cases) EXPECT_EQ(urlEncode(text), encoded);
}

// ---- loopback server ------------------------------------------------------

#if GM_HTTP_LOOPBACK
// A cpp-httplib server on an ephemeral loopback port, serving in its own thread.
class LoopbackServer {
 public:
  static constexpr const char* kHello = "hello from loopback";
  // An exact multiple of the 16 KiB blocks that /big-chunked sends, so 16 blocks make 262144 bytes
  // and both big routes deliver the same size. The body limit test depends on that.
  static constexpr size_t kBigBytes = 256 * 1024;

  // Registers every route before the serving thread starts. Handlers run on the server's threads,
  // not the test's, so those that touch shared members take mutex_.
  LoopbackServer() {
    server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kHello, "text/plain");
    });
    // The pattern admits digits only, so std::stoi is handed a number, and the route answers with
    // whatever status the path names.
    server_.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("status body", "text/plain");
    });
    server_.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      formContentType_ = req.get_header_value("Content-Type");
      // Cleared first so the getters show the latest form only; the multimap keeps repeated names.
      formFields_.clear();
      for (const auto& [name, value] : req.params) formFields_.emplace(name, value);
      res.set_content("received", "text/plain");
    });
    server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kBigBytes, 'x'), "text/plain");
    });
    server_.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
      // The server calls this again and again with the number of bytes sent so far. Offsets 0 to
      // 245760 each send one block; at 262144 the call ends the body. No Content-Length is sent,
      // so a client learns the size only by counting.
      res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        if (offset >= kBigBytes) {
          sink.done();
          return true;
        }
        const std::string block(16 * 1024, 'y');
        return sink.write(block.data(), block.size());
      });
    });
    server_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      // Waiting gives up mutex_, so other handlers and the destructor can still lock it. The
      // predicate covers spurious wake-ups and a shutdown that was flagged before the wait began.
      // The 10 s are far longer than any client here waits.
      released_.wait_for(lock, 10s, [this] { return shuttingDown_; });
      res.set_content("late", "text/plain");
    });
    server_.Get("/redirect-same", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
    // Another scheme, even the secure twin, is not followed.
    server_.Get("/redirect-https", [this](const httplib::Request&, httplib::Response& res) {
      // port_ is read when a request arrives, by which time the constructor has set it; at
      // registration it is still 0.
      res.set_redirect("https://127.0.0.1:" + std::to_string(port_) + "/hello");
    });

    // Binding happens on the constructing thread, so the port is known before anyone calls url(),
    // and a failure throws while there is no thread yet that would need joining.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("loopback server: could not bind 127.0.0.1");
    // listen_after_bind() blocks until stop() is called, hence the thread of its own.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so wait for it (bounded).
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(1ms);
  }

  // The order matters: first release any handler parked in /stall, then stop the accept loop, then
  // join. Without the release, the join could be held up until the 10 s wait ran out. The join
  // also ends the use of the members before they are destroyed.
  ~LoopbackServer() {
    {
      // Setting the flag under the lock keeps it from slipping in between a waiter's predicate
      // check and its sleep, which would lose the notification.
      std::lock_guard lock(mutex_);
      shuttingDown_ = true;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
  }

  // The path brings its own leading slash; an empty path gives the bare base address that the
  // contract fixture stores.
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // Returns a copy made under the lock, since a handler thread may replace the fields at any time.
  std::multimap<std::string, std::string> formFields() const {
    std::lock_guard lock(mutex_);
    return formFields_;
  }
  std::string formContentType() const {
    std::lock_guard lock(mutex_);
    return formContentType_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  // Guards shuttingDown_, formFields_ and formContentType_; mutable so that the const getters can
  // lock it.
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool shuttingDown_ = false;
  std::multimap<std::string, std::string> formFields_;
  std::string formContentType_;
};
#endif

// ---- the contract, for every client ----------------------------------------

enum class ClientKind { Null, Recording, Curl };

// Runs each contract test once per client kind. Tests build addresses with url() and talk to the
// HttpClient interface only, so a new client joins by adding a kind, a case in SetUp and an entry
// in contractClients().
class HttpClientContract : public ::testing::TestWithParam<ClientKind> {
 protected:
  void SetUp() override {
    switch (GetParam()) {
      case ClientKind::Null:
        client_ = std::make_unique<NullHttpClient>();
        base_ = "http://offline.invalid";
        break;
      case ClientKind::Recording: {
        auto recording = std::make_unique<RecordingHttpClient>();
        // Without a fallback, an unscripted address is answered with an error; the contract tests
        // script nothing and want ordinary answers.
        recording->setFallback(HttpResponse{200, "scripted", ""});
        client_ = std::move(recording);
        base_ = "http://scripted.invalid";
        break;
      }
      // Without the loopback server this case leaves client_ null, which is harmless only because
      // contractClients() does not list Curl then.
      case ClientKind::Curl:
#if GM_HTTP_LOOPBACK
        server_ = std::make_unique<LoopbackServer>();
        base_ = server_->url("");
        client_ = std::make_unique<CurlHttpClient>();
#endif
        break;
    }
  }

  std::string url(const std::string& path) const { return base_ + path; }

#if GM_HTTP_LOOPBACK
  // Members are destroyed in reverse order, so being declared before client_ is what keeps the
  // server alive while the client shuts down.
  std::unique_ptr<LoopbackServer> server_;  // outlives the client
#endif
  std::unique_ptr<HttpClient> client_;
  std::string base_;
};

TEST_P(HttpClientContract, CallbacksRunOnlyInsidePollOnThePollingThread) {
  const auto testThread = std::this_thread::get_id();
  // Raised only around poll(), so a callback fired from get(), postForm() or between polls finds
  // it false. The thread check catches a callback that runs at the right moment but on a worker
  // thread.
  bool insidePoll = false;
  int calls = 0;
  auto callback = [&](const HttpResponse&) {
    ++calls;
    EXPECT_TRUE(insidePoll) << "a callback ran outside poll()";
    EXPECT_EQ(std::this_thread::get_id(), testThread);
  };
  client_->get(url("/hello"), callback);
  client_->postForm(url("/form"), {{"a", "b"}}, callback);
  EXPECT_EQ(calls, 0) << "a callback ran inside get/postForm";
  // Even a client that needs no network must hold its answers back until poll().
  EXPECT_EQ(client_->pending(), 2u);

  // Written out instead of using pollUntilIdle() because the flag has to be raised and lowered
  // around every single poll.
  for (int i = 0; i < 2000 && client_->pending() > 0; ++i) {
    insidePoll = true;
    client_->poll();
    insidePoll = false;
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(calls, 2);
  // One more poll on an idle client must not deliver an old answer again.
  client_->poll();
  EXPECT_EQ(calls, 2) << "an answer was delivered twice";
}

// The ?n= queries give each request its own address to look for in the log, while the server still
// serves them all from /hello. The log is shared by the whole test binary, so it is cleared first.
TEST_P(HttpClientContract, AThrowingCallbackIsLoggedAndTheOthersStillRun) {
  Log::clear();
  std::vector<int> ran;
  client_->get(url("/hello?n=1"), [&](const HttpResponse&) { ran.push_back(1); });
  client_->get(url("/hello?n=2"), [&](const HttpResponse&) { throw std::runtime_error("scripted failure"); });
  // Not derived from std::exception, so a client that catches only that type would let it escape
  // from poll(). It carries no text, which is why only the address is looked for below.
  client_->get(url("/hello?n=3"), [&](const HttpResponse&) { throw 42; });
  client_->get(url("/hello?n=4"), [&](const HttpResponse&) { ran.push_back(4); });
  ASSERT_TRUE(pollUntilIdle(*client_));

  std::sort(ran.begin(), ran.end());  // the network may answer in any order
  EXPECT_EQ(ran, (std::vector<int>{1, 4}));
  EXPECT_TRUE(Log::contains(url("/hello?n=2"))) << "the log does not say which request's callback failed";
  EXPECT_TRUE(Log::contains("scripted failure"));
  EXPECT_TRUE(Log::contains(url("/hello?n=3")));
}

// The inner get() changes the client's list of requests while poll() is still delivering from it,
// so this also covers a client that walks its list carelessly.
TEST_P(HttpClientContract, ACallbackMayStartAnotherRequest) {
  size_t pendingSeenInFirst = 0;
  bool secondRan = false;
  client_->get(url("/hello"), [&](const HttpResponse&) {
    client_->get(url("/hello?again"), [&](const HttpResponse&) { secondRan = true; });
    pendingSeenInFirst = client_->pending();
  });
  ASSERT_TRUE(pollUntilIdle(*client_));
  EXPECT_TRUE(secondRan);
  EXPECT_EQ(pendingSeenInFirst, 1u) << "pending() should count the new request and not the running one";
}

std::vector<ClientKind> contractClients() {
  std::vector<ClientKind> kinds = {ClientKind::Null, ClientKind::Recording};
  if (GM_HTTP_LOOPBACK) kinds.push_back(ClientKind::Curl);
  return kinds;
}

// The lambda turns each kind into the last part of the test name, which must be unique and made of
// plain letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(HttpClients, HttpClientContract, ::testing::ValuesIn(contractClients()),
                         [](const auto& info) {
                           switch (info.param) {
                             case ClientKind::Null: return std::string("Null");
                             case ClientKind::Recording: return std::string("Recording");
                             case ClientKind::Curl: return std::string("Curl");
                           }
                           // Reached only for a value outside the enum; it gives the lambda a
                           // return on every path.
                           return std::string("Unknown");
                         });

// ---- null and recording clients ---------------------------------------------

TEST(HttpNullClient, EveryRequestFailsOnTheNextPollAsDisabled) {
  NullHttpClient client;
  std::vector<HttpResponse> answers;
  client.get("http://example.invalid/a", [&](const HttpResponse& r) { answers.push_back(r); });
  client.postForm("http://example.invalid/b", {{"k", "v"}}, [&](const HttpResponse& r) { answers.push_back(r); });
  client.poll();
  ASSERT_EQ(answers.size(), 2u);
  for (const auto& r : answers) {
    EXPECT_EQ(r.error, "network disabled");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.ok());
  }
  EXPECT_EQ(client.pending(), 0u);
}

TEST(HttpRecordingClient, RecordsEveryRequest) {
  RecordingHttpClient client;
  client.get("http://cfg.test/probe", nullptr);
  client.postForm("http://cfg.test/sdk/banner.aspx", {{"app", "7"}, {"lang", "en"}}, nullptr);
  // Checked before any poll: requests are recorded when they are made, not when they are answered.
  ASSERT_EQ(client.requests().size(), 2u);
  EXPECT_EQ(client.requests()[0].method, "GET");
  EXPECT_EQ(client.requests()[0].url, "http://cfg.test/probe");
  EXPECT_TRUE(client.requests()[0].fields.empty());
  EXPECT_EQ(client.requests()[1].method, "POST");
  EXPECT_EQ(client.requests()[1].url, "http://cfg.test/sdk/banner.aspx");
  EXPECT_EQ(client.requests()[1].fields, (FormFields{{"app", "7"}, {"lang", "en"}}));
  EXPECT_TRUE(pollUntilIdle(client));  // a null callback is allowed and simply skipped
}

// Two answers are scripted for three posts, so the posts receive 503, 200 and 200 again. The
// indexes below rely on this client answering in the order of the requests. An address without a
// script gets an error naming its method and URL, so a forgotten script is easy to find.
TEST(HttpRecordingClient, AnswersFollowTheScriptAndTheLastRepeats) {
  RecordingHttpClient client;
  const std::string url = "http://cfg.test/sdk/inter.aspx";
  client.respond(url, 503, "busy");
  client.respond(url, 200, "1,5");
  client.fail("http://cfg.test/down", "connection refused");

  std::vector<HttpResponse> answers;
  auto keep = [&](const HttpResponse& r) { answers.push_back(r); };
  for (int i = 0; i < 3; ++i) client.postForm(url, {}, keep);
  client.get("http://cfg.test/down", keep);
  client.get("http://cfg.test/unscripted", keep);
  ASSERT_TRUE(pollUntilIdle(client));
  ASSERT_EQ(answers.size(), 5u);

  EXPECT_EQ(answers[0].status, 503);
  EXPECT_EQ(answers[0].body, "busy");
  EXPECT_FALSE(answers[0].ok());
  for (int i : {1, 2}) {
    EXPECT_TRUE(answers[i].ok());
    EXPECT_EQ(answers[i].body, "1,5");
  }
  EXPECT_EQ(answers[3].error, "connection refused");
  EXPECT_EQ(answers[3].status, 0);
  EXPECT_NE(answers[4].error.find("GET http://cfg.test/unscripted"), std::string::npos) << answers[4].error;
}

// With a latency of 3, polls one and two deliver nothing and the third does; 1 is therefore the
// smallest latency that makes sense.
TEST(HttpRecordingClient, LatencyHoldsAnswersForThatManyPolls) {
  RecordingHttpClient client;
  client.setLatency(3);
  int calls = 0;
  client.get("http://cfg.test/x", [&](const HttpResponse&) { ++calls; });
  client.poll();
  client.poll();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(client.pending(), 1u);
  client.poll();
  EXPECT_EQ(calls, 1);

  EXPECT_THROW(client.setLatency(0), std::invalid_argument);
  // A failure needs a text, since an empty error goes with answers that did arrive.
  EXPECT_THROW(client.fail("http://cfg.test/x", ""), std::invalid_argument);
}

// ---- libcurl client against the loopback server ---------------------------------

#if GM_HTTP_LOOPBACK

class HttpCurl : public ::testing::Test {
 protected:
  // Runs one request to completion and returns its answer.
  HttpResponse fetch(const std::string& path) {
    HttpResponse answer;
    client_.get(server_.url(path), [&](const HttpResponse& r) { answer = r; });
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(pollUntilIdle(client_)) << "no answer for " << path;
    return answer;
  }

  // Declared before client_ so that it is destroyed after it.
  LoopbackServer server_;
  CurlHttpClient client_;
};

TEST_F(HttpCurl, GetDeliversBodyAndStatus) {
  const auto answer = fetch("/hello");
  EXPECT_TRUE(answer.ok()) << answer.error;
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, LoopbackServer::kHello);
}

// A round trip: what the client encodes, an independent parser must decode to the same bytes,
// including "+", "%", UTF-8, an empty value and a space in a name.
TEST_F(HttpCurl, FormFieldsArriveDecoded) {
  const FormFields fields = {{"name", "Ann Lee"},
                             {"q", "a&b=c+d"},
                             {"city", "Z\xC3\xBCrich \xE2\x98\x83"},
                             {"sym", "100% ~-._*/?#"},
                             {"empty", ""},
                             {"key with space", "v"}};
  HttpResponse answer;
  client_.postForm(server_.url("/form"), fields, [&](const HttpResponse& r) { answer = r; });
  ASSERT_TRUE(pollUntilIdle(client_));
  ASSERT_TRUE(answer.ok()) << answer.error << " status " << answer.status;
  EXPECT_EQ(answer.body, "received");
  EXPECT_EQ(server_.formContentType(), "application/x-www-form-urlencoded");
  // Compared as multimaps, so the order of different names on the wire is not checked here;
  // FormBodies does that.
  EXPECT_EQ(server_.formFields(), (std::multimap<std::string, std::string>(fields.begin(), fields.end())));
}

// An HTTP error is still a delivered answer: error stays empty and the body is kept, and only ok()
// turns false.
TEST_F(HttpCurl, ErrorStatusesKeepStatusAndBody) {
  for (int status : {404, 500, 503}) {
    SCOPED_TRACE(status);
    const auto answer = fetch("/status/" + std::to_string(status));
    EXPECT_EQ(answer.status, status);
    EXPECT_EQ(answer.body, "status body");
    EXPECT_TRUE(answer.error.empty()) << answer.error;
    EXPECT_FALSE(answer.ok());
  }
}

// A port that was just bound and closed again has nobody listening on it.
int closedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname() then reads back which one it was.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(fd);
  // The port is stored in network byte order, so it is converted before use. -1 means the probe
  // itself failed, which the caller asserts against.
  return bound ? ntohs(address.sin_port) : -1;
}

TEST_F(HttpCurl, UnreachablePortGivesErrorAndStatusZero) {
  const int port = closedLoopbackPort();
  ASSERT_GT(port, 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/form";
  HttpResponse answer;
  client_.postForm(url, {{"a", "b"}}, [&](const HttpResponse& r) { answer = r; });
  ASSERT_TRUE(pollUntilIdle(client_));
  EXPECT_EQ(answer.status, 0);
  EXPECT_FALSE(answer.ok());
  EXPECT_NE(answer.error.find(url), std::string::npos) << answer.error;
}

// The 200 ms limit is far below both the server's 10 s stall and the polling bound of about 4 s,
// so only the client's own timeout can end the request in time.
TEST_F(HttpCurl, TotalTimeoutEndsAStalledTransfer) {
  client_.setTotalTimeout(200ms);
  const auto answer = fetch("/stall");
  EXPECT_EQ(answer.status, 0);
  EXPECT_NE(answer.error.find("timed out"), std::string::npos) << answer.error;
  EXPECT_THROW(client_.setConnectTimeout(0ms), std::invalid_argument);
}

// The limit is inclusive: 262144 bytes pass a limit of 262144 and fail one of 262143. The two
// routes cover a size known from the header and one found only while receiving. A refused body
// leaves status 0 and no partial data, although the server answered 200.
TEST_F(HttpCurl, BodiesOverTheLimitFailClearly) {
  struct Case {
    const char* path;
    size_t limit;
    bool fits;
  };
  const Case cases[] = {
      {"/big", LoopbackServer::kBigBytes, true},
      {"/big", LoopbackServer::kBigBytes - 1, false},        // Content-Length announced
      {"/big-chunked", LoopbackServer::kBigBytes, true},
      {"/big-chunked", LoopbackServer::kBigBytes - 1, false},  // no length announced
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " limit " + std::to_string(c.limit));
    client_.setMaxBodyBytes(c.limit);
    const auto answer = fetch(c.path);
    if (c.fits) {
      EXPECT_TRUE(answer.ok()) << answer.error;
      EXPECT_EQ(answer.body.size(), LoopbackServer::kBigBytes);
    } else {
      EXPECT_EQ(answer.status, 0);
      EXPECT_TRUE(answer.body.empty());
      EXPECT_NE(answer.error.find("larger than the limit of " + std::to_string(c.limit)), std::string::npos)
          << answer.error;
    }
  }
}

// The refused redirect ends as an error with status 0, not as a 302 answer, so a caller cannot
// mistake it for a delivered page.
TEST_F(HttpCurl, RedirectsStayOnTheRequestsScheme) {
  const auto same = fetch("/redirect-same");
  EXPECT_TRUE(same.ok()) << same.error;
  EXPECT_EQ(same.body, LoopbackServer::kHello);

  const auto other = fetch("/redirect-https");
  EXPECT_FALSE(other.ok());
  EXPECT_EQ(other.status, 0);
  EXPECT_NE(other.error.find("not supported"), std::string::npos) << "the redirect was followed: " << other.error;
}

TEST_F(HttpCurl, DestroyingTheClientDropsPendingCallbacks) {
  // Lives outside the block because the callback refers to it and the client is destroyed first.
  bool called = false;
  {
    CurlHttpClient doomed;
    doomed.get(server_.url("/stall"), [&](const HttpResponse&) { called = true; });
    for (int i = 0; i < 20; ++i) {  // let the request reach the server
      doomed.poll();
      std::this_thread::sleep_for(1ms);
    }
    // Makes sure the request was still open when the client went away; had it already finished,
    // the check below would prove nothing.
    EXPECT_EQ(doomed.pending(), 1u);
  }
  EXPECT_FALSE(called);
}

#else

// Plain TEST can share the suite name HttpCurl with the fixture above only because the
// preprocessor keeps one of the two; googletest rejects a suite that mixes them.
TEST(HttpCurl, LoopbackServerUnavailable) {
  GTEST_SKIP() << "cpp-httplib is not linked into this test binary; the libcurl client is untested";
}

#endif

}  // namespace
}  // namespace gm
