// adserver: the reference ad-configuration server, for playing and testing
// the ad manager's waterfalls on one machine. It answers
//   POST /sdk/banner.aspx, /sdk/inter.aspx, /sdk/reward.aspx   (form requests)
//   GET  the probe page (default /android/jsads1.aspx)
// from a JSON file of rules, and can misbehave per path on purpose.
//
//   adserver --port P --rules FILE      (port 0 picks a free port)
//
// Its first line on standard output is "listening on http://127.0.0.1:PORT",
// then one JSON line per request: {"method", "path", "form": {...}}.
//
// The rules file:
//   {
//     "default": {"banner": "5", "inter": "1#5~1", "reward": "1", "probe": ""},
//     "rules": [{"AppId": "0000", "model": "...", "language": "...", "appver": "...",
//                "banner": "6#5"}],              first match wins; missing answers
//                                                come from "default"
//     "probePath": "/android/jsads1.aspx",
//     "faults": {"/sdk/banner.aspx": {"mode": "delay", "seconds": 2}}
//   }
// Fault modes: "refuse" (the connection is dropped before any body), "delay"
// (answer after "seconds"), "silent" (never answer), "trickle" (one byte every
// "seconds"), "status" (answer with "status", e.g. 500), "huge" (a body of
// "bytes" bytes), "malformed" (the body "body", default "x#?~"), "truncated"
// (announce the whole answer, send half of it, drop the connection).
//
// Every answer carries CORS headers, so a page served from another origin may
// ask it through fetch.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Reports on standard error, so standard output holds only the listening line and the request log.
// It is called only while arguments and rules are read and the port is bound, never from a request
// handler.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "adserver: %s\n", what.c_str());
  std::exit(2);
}

// A kind missing from the map means "not given" and falls through to the defaults. A kind present
// with an empty string is an answer of its own.
struct Answers {
  std::map<std::string, std::string> byKind;  // banner, inter, reward, probe
};

// Only the fields the rule names are stored in match, so a field left out puts no condition on the
// request.
struct Rule {
  std::map<std::string, std::string> match;  // form field -> value
  Answers answers;
};

// One struct serves all modes, and answer() reads only the fields its mode needs. The initial
// values apply when the rules file leaves a field out.
struct Fault {
  std::string mode;
  double seconds = 0;
  int status = 500;
  // 4 << 20 is 4,194,304 bytes.
  size_t bytes = 4 << 20;
  std::string body = "x#?~";
};

// Filled once before the server starts and constant afterwards, which is why the handlers can read
// it from several threads without a lock.
struct Config {
  Answers defaults;
  std::vector<Rule> rules;
  std::string probePath = "/android/jsads1.aspx";
  std::map<std::string, Fault> faults;
};

// These are both the keys read from the rules file and the names main passes as kind. A new kind
// needs an entry here and a route there.
const char* kKinds[] = {"banner", "inter", "reward", "probe"};
// Used as JSON keys and as form field names alike, so the spelling and case must be those the
// client sends.
const char* kMatchFields[] = {"AppId", "model", "language", "appver"};

std::string requireString(const json& v, const std::string& where) {
  if (!v.is_string()) fail(where + ": expected a string, got " + v.dump());
  return v.get<std::string>();
}

// Looks up the known kinds and passes over other keys, so a rule object can be handed in whole,
// with its match fields beside its answers.
Answers readAnswers(const json& o, const std::string& where) {
  Answers a;
  for (const char* k : kKinds)
    if (o.contains(k)) a.byKind[k] = requireString(o[k], where + "/" + k);
  return a;
}

// Stops the program at the first mistake. The message carries the place in the file, such as
// "/rules/0/AppId" for the first rule.
Config readConfig(const std::string& file) {
  std::ifstream in(file);
  if (!in) fail(file + ": cannot read the rules file");
  json doc;
  try {
    doc = json::parse(in);
  } catch (const json::parse_error& e) {
    fail(file + ": not JSON: " + e.what());
  }
  if (!doc.is_object()) fail(file + ": expected an object with \"default\", \"rules\" and \"faults\"");
  Config c;
  // An unknown top-level key is an error, so a misspelt section is reported instead of quietly
  // leaving the defaults in force.
  for (auto& [key, value] : doc.items())
    if (key != "default" && key != "rules" && key != "faults" && key != "probePath")
      fail(file + ": /" + key + ": unknown key (expected default, rules, faults, probePath)");
  if (doc.contains("default")) {
    if (!doc["default"].is_object()) fail(file + ": /default: expected an object of answers");
    c.defaults = readAnswers(doc["default"], file + ": /default");
  }
  if (doc.contains("probePath")) c.probePath = requireString(doc["probePath"], file + ": /probePath");
  if (doc.contains("rules")) {
    if (!doc["rules"].is_array()) fail(file + ": /rules: expected a list of rules");
    for (size_t i = 0; i < doc["rules"].size(); ++i) {
      const json& r = doc["rules"][i];
      std::string where = file + ": /rules/" + std::to_string(i);
      if (!r.is_object()) fail(where + ": expected an object");
      // A rule with no match fields would fit every request, because answerFor starts from "all
      // fields match"; requiring AppId rules that out.
      if (!r.contains("AppId")) fail(where + ": a rule names the application number it is for (\"AppId\")");
      Rule rule;
      for (const char* f : kMatchFields)
        if (r.contains(f)) rule.match[f] = requireString(r[f], where + "/" + f);
      rule.answers = readAnswers(r, where);
      c.rules.push_back(std::move(rule));
    }
  }
  if (doc.contains("faults")) {
    if (!doc["faults"].is_object()) fail(file + ": /faults: expected an object of path -> fault");
    for (auto& [path, f] : doc["faults"].items()) {
      std::string where = file + ": /faults/" + path;
      if (!f.is_object() || !f.contains("mode")) fail(where + ": expected {\"mode\": ...}");
      Fault fault;
      fault.mode = requireString(f["mode"], where + "/mode");
      // The branches in answer() compare against these same words and have no final else, so a
      // mode added here needs a branch there.
      static const char* modes[] = {"refuse", "delay", "silent", "trickle", "status", "huge", "malformed", "truncated"};
      if (std::find(std::begin(modes), std::end(modes), fault.mode) == std::end(modes))
        fail(where + "/mode: unknown fault \"" + fault.mode + "\"");
      if (f.contains("seconds")) {
        if (!f["seconds"].is_number() || f["seconds"].get<double>() < 0) fail(where + "/seconds: expected a number >= 0");
        fault.seconds = f["seconds"].get<double>();
      }
      if (f.contains("status")) {
        if (!f["status"].is_number_integer()) fail(where + "/status: expected an HTTP status");
        fault.status = f["status"].get<int>();
      }
      if (f.contains("bytes")) {
        // Accepts whole numbers from 0 up; -1 and 2.5 are both refused.
        if (!f["bytes"].is_number_unsigned()) fail(where + "/bytes: expected a byte count");
        fault.bytes = f["bytes"].get<size_t>();
      }
      if (f.contains("body")) fault.body = requireString(f["body"], where + "/body");
      c.faults[path] = fault;
    }
  }
  return c;
}

// With a rule {"AppId": "0000", "banner": "6#5"}, a banner request for 0000 gets "6#5". An inter
// request for 0000 matches the same rule, finds no inter there and gets the default, without
// trying later rules.
std::string answerFor(const Config& c, const std::string& kind, const httplib::Request& req) {
  for (const Rule& r : c.rules) {
    bool all = true;
    // The has_param test tells a field that was not sent from one sent empty, since
    // get_param_value gives an empty string for both.
    for (auto& [field, value] : r.match) all = all && req.has_param(field.c_str()) && req.get_param_value(field.c_str()) == value;
    if (!all) continue;
    auto it = r.answers.byKind.find(kind);
    if (it != r.answers.byKind.end()) return it->second;
    break;  // the first matching rule decides; what it leaves out comes from the default
  }
  auto it = c.defaults.byKind.find(kind);
  // A kind that neither the rule nor the defaults give is answered with an empty body.
  return it == c.defaults.byKind.end() ? std::string() : it->second;
}

// Keeps log lines whole when several handler threads write at once.
std::mutex gOut;
// Set by the signal handler and polled by each waiting loop, so that a request held open on
// purpose cannot hold up shutdown.
std::atomic<bool> gStopping{false};

// The line is built before the lock is taken, so only the write is serialized. std::endl flushes,
// so a program reading the pipe sees each request at once. A field sent twice appears once in the
// log.
void logRequest(const httplib::Request& req) {
  json form = json::object();
  for (auto& [k, v] : req.params) form[k] = v;
  json line{{"method", req.method}, {"path", req.path}, {"form", form}};
  std::lock_guard<std::mutex> lock(gOut);
  std::cout << line.dump() << std::endl;
}

// Waits in steps of 20 ms instead of one long sleep, so a stop is noticed within about one step.
void sleepFor(double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!gStopping && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Logs first, so requests that are then dropped or never answered still show up in the log. The
// fault is chosen by the request's path, the text by kind and form fields.
void answer(const Config& c, const std::string& kind, const httplib::Request& req, httplib::Response& res) {
  logRequest(req);
  std::string body = answerFor(c, kind, req);
  auto f = c.faults.find(req.path);
  if (f == c.faults.end()) {
    res.set_content(body, "text/plain");
    return;
  }
  const Fault& fault = f->second;
  if (fault.mode == "delay") {
    sleepFor(fault.seconds);
    res.set_content(body, "text/plain");
  } else if (fault.mode == "silent") {
    while (!gStopping) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } else if (fault.mode == "refuse") {
    // The extra byte keeps the announced length above zero even for an empty body, so the provider
    // is called. Its false then cancels the response before any body byte goes out.
    res.set_content_provider(body.size() + 1, "text/plain",
                             [](size_t, size_t, httplib::DataSink&) { return false; });
  } else if (fault.mode == "trickle") {
    // Zero or unset seconds would send the bytes without a pause, so 0.2 is used instead.
    double every = fault.seconds > 0 ? fault.seconds : 0.2;
    // The provider runs after answer() has returned, so it captures copies. Each call sends the
    // byte at offset: "1#5~1" with 2 seconds takes five calls and about ten seconds.
    res.set_content_provider(body.size(), "text/plain", [body, every](size_t offset, size_t, httplib::DataSink& sink) {
      sleepFor(every);
      if (gStopping) return false;
      sink.write(body.data() + offset, 1);
      return true;
    });
  } else if (fault.mode == "status") {
    res.status = fault.status;
    res.set_content(body, "text/plain");
  } else if (fault.mode == "huge") {
    std::string big;
    big.reserve(fault.bytes);
    while (big.size() + 2 <= fault.bytes) big += "5#";
    // Adds the odd last byte. For 5 bytes the loop stops at "5#5#" and this makes it "5#5#5".
    big.resize(fault.bytes, '5');
    res.set_content(big, "text/plain");
  } else if (fault.mode == "malformed") {
    res.set_content(fault.body, "text/plain");
  } else if (fault.mode == "truncated") {
    // An empty body could not be cut in half, so a fixed answer takes its place.
    std::string whole = body.empty() ? std::string("1#5~1") : body;
    // For "1#5~1" 10 bytes are announced. The first call sends 5, and the second arrives with
    // offset 5 and returns false.
    res.set_content_provider(whole.size() * 2, "text/plain", [whole](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset >= whole.size()) return false;  // half sent: drop the connection
      sink.write(whole.data(), whole.size());
      return true;
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  int port = -1;
  std::string rulesFile;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Captures i by reference and moves it on, so the main loop skips the value just taken.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail(a + " needs a value");
      return argv[++i];
    };
    if (a == "--port") {
      std::string v = value();
      char* end = nullptr;
      long p = std::strtol(v.c_str(), &end, 10);
      // "80x" leaves end at the "x" and is refused. An empty string leaves end at the terminator,
      // so it needs its own test.
      if (v.empty() || *end || p < 0 || p > 65535) fail("--port " + v + ": expected a port number 0..65535");
      port = int(p);
    } else if (a == "--rules") {
      rulesFile = value();
    } else {
      fail("unknown argument " + a + " (usage: adserver --port P --rules FILE)");
    }
  }
  // Port starts at -1 to mean "not given", because 0 is a valid request for a free port.
  if (port < 0 || rulesFile.empty()) fail("usage: adserver --port P --rules FILE");
  // The handlers hold this by reference. Declared before the server, it is destroyed after it.
  const Config config = readConfig(rulesFile);

  httplib::Server server;
  server.set_default_headers({{"Access-Control-Allow-Origin", "*"},
                              {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
                              {"Access-Control-Allow-Headers", "Content-Type"}});
  // Answers the browser's preflight for any path, without logging it or applying a fault.
  server.Options(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  server.Post("/sdk/banner.aspx", [&](const httplib::Request& q, httplib::Response& r) { answer(config, "banner", q, r); });
  server.Post("/sdk/inter.aspx", [&](const httplib::Request& q, httplib::Response& r) { answer(config, "inter", q, r); });
  server.Post("/sdk/reward.aspx", [&](const httplib::Request& q, httplib::Response& r) { answer(config, "reward", q, r); });
  server.Get(config.probePath, [&](const httplib::Request& q, httplib::Response& r) { answer(config, "probe", q, r); });

  // Binding is separate from listening so that the real port is known, and can be printed, before
  // requests are served. Both ways give -1 on failure.
  int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound < 0) fail("cannot listen on 127.0.0.1:" + std::to_string(port));
  {
    std::lock_guard<std::mutex> lock(gOut);
    std::cout << "listening on http://127.0.0.1:" << bound << std::endl;
  }
  // A signal handler must be a plain function, so the lambda cannot capture the server and reaches
  // it through this static pointer.
  static httplib::Server* running = &server;
  auto stop = [](int) {
    // Raised before stop() so that waiting handlers let go; the server waits for its workers
    // before listen_after_bind returns.
    gStopping = true;
    running->stop();
  };
  std::signal(SIGTERM, stop);
  std::signal(SIGINT, stop);
  server.listen_after_bind();
  return 0;
}
