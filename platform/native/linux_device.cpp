/*
 * Answers the game's questions about the machine it runs on by reading small system files, uname,
 * environment variables and the interface list, and hands web addresses to the desktop's opener.
 * The constructor fills in the real environment reader and launcher where the options leave them
 * null, so the methods call both without checking. Device id, model and system description are
 * worked out on first request and kept; language and network state are looked up afresh on each
 * call. Parsing sits in free functions that take plain text or flags, and the methods feed them
 * what they read. A missing source leads to a fallback text, not an error.
 */
#include "platform/native/linux_device.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/log.h"
#include "engine/device/device_id.h"
#include "engine/device/system_language.h"
#include "engine/device/url_policy.h"

// POSIX leaves this declaration to the program; spawnDetached passes it on so the child inherits
// our environment.
extern char** environ;

namespace gm {

namespace {

// The result is a view into the caller's text, so that text must outlive it. Text of nothing but
// whitespace gives an empty view.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The whole file, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

// Turns getenv's null into an empty string, so unset and empty variables look alike to
// messageLocale.
std::string processEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// os-release values are shell-style: optionally quoted, with backslash escapes inside double quotes.
std::string unquoted(std::string_view value) {
  // The size check keeps a lone quote character from counting as both the opening and the closing
  // one.
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') return std::string(value.substr(1, value.size() - 2));
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  std::string out;
  const std::string_view inner = value.substr(1, value.size() - 2);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    // Drops the backslash and keeps the character after it, so \" becomes a plain quote. A
    // backslash at the very end has nothing to escape and stays.
    if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
    out += inner[i];
  }
  return out;
}

// True means only that the child was started; its exit status is collected and dropped.
bool spawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  // The spawn call wants non-const pointers but does not write through them. They borrow argv's
  // strings, which outlive the call.
  for (const auto& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawnp returns the error number instead of setting errno, and looks the program up in
  // PATH.
  const int failure = ::posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ);
  if (failure != 0) {
    Log::warning("could not start " + argv[0] + ": " + std::strerror(failure));
    return false;
  }
  // Reaped on a thread of its own: the opener may take its time, and we must not leave a zombie.
  std::thread([pid] {
    int status = 0;
    // A signal can interrupt the wait, so EINTR tries again; any other error ends it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace

std::string osReleasePrettyName(std::string_view osRelease) {
  std::string pretty, name;
  std::istringstream lines{std::string(osRelease)};
  for (std::string line; std::getline(lines, line);) {
    const std::string_view entry = trimmed(line);
    if (entry.empty() || entry.front() == '#') continue;
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = entry.substr(0, eq);
    if (key == "PRETTY_NAME") pretty = unquoted(entry.substr(eq + 1));
    else if (key == "NAME") name = unquoted(entry.substr(eq + 1));
  }
  std::string result = pretty.empty() ? name : pretty;
  // The code name would nest brackets inside our "Linux x (...)" and tells players nothing.
  if (!result.empty() && result.back() == ')') {
    // Cuts from the last " (", so earlier brackets survive. A match at position 0 is left alone,
    // since cutting there would leave no name.
    const auto open = result.rfind(" (");
    if (open != std::string::npos && open > 0) result.erase(open);
  }
  return std::string(trimmed(result));
}

std::string describeOperatingSystem(std::string_view kernelName, std::string_view kernelRelease,
                                    std::string_view distribution) {
  // "6.1.0-13-amd64" -> "6.1.0": the build suffix is noise for anyone reading the report.
  std::string_view version = kernelRelease.substr(0, kernelRelease.find_first_not_of("0123456789."));
  // A release that does not begin with a digit or dot leaves nothing before the cut, so it is
  // shown whole.
  if (version.empty()) version = kernelRelease;
  std::string out(kernelName.empty() ? "Linux" : kernelName);
  if (!version.empty()) out += " " + std::string(version);
  if (!distribution.empty()) out += " (" + std::string(distribution) + ")";
  return out;
}

std::string messageLocale(const std::function<std::string(const char*)>& environment) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string value = environment(name);
    // An empty value counts as unset: LC_ALL="" with LANG=de_DE.UTF-8 gives de_DE.UTF-8.
    if (!value.empty()) return value;
  }
  return {};
}

bool interfaceReachesNetwork(unsigned int flags, int addressFamily) {
  // IFF_UP says the interface is enabled, IFF_RUNNING that it is operational. The family test
  // skips the link-layer entries getifaddrs also lists.
  const bool usable = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
  return usable && (addressFamily == AF_INET || addressFamily == AF_INET6);
}

LinuxDeviceServices::LinuxDeviceServices(LinuxDeviceOptions options) : options_(std::move(options)) {
  if (!options_.environment) options_.environment = processEnvironment;
  if (!options_.launcher) options_.launcher = spawnDetached;
}

std::string LinuxDeviceServices::deviceId() {
  if (deviceId_) return *deviceId_;
  std::string facts;
  for (const auto& path : options_.machineIdPaths) {
    if (auto text = readFile(path); text && !trimmed(*text).empty()) {
      // Trimming only decides whether the file counts as empty; the text itself is passed on
      // untrimmed.
      facts = *text;
      break;
    }
  }
  if (facts.empty()) {
    // Without a machine id the host name is the best stable fact left; weaker, so say so.
    utsname names{};
    if (::uname(&names) == 0) facts = std::string("host:") + names.nodename;
    Log::warning("no machine id found; the device id is derived from the host name");
  }
  // If uname fails too, a fixed text stands in, so the facts are not empty.
  deviceId_ = deviceIdFromMachineFacts(facts.empty() ? std::string("unknown machine") : facts);
  return *deviceId_;
}

std::string LinuxDeviceServices::model() {
  if (!model_) {
    const auto text = readFile(options_.dmiProductNamePath);
    const std::string_view name = text ? trimmed(*text) : std::string_view{};
    model_ = name.empty() ? std::string("Linux PC") : std::string(name);
  }
  return *model_;
}

std::string LinuxDeviceServices::operatingSystem() {
  if (!operatingSystem_) {
    std::string distribution;
    for (const auto& path : options_.osReleasePaths) {
      // The first readable file ends the search even when it names no distribution; the
      // description then has no brackets.
      if (auto text = readFile(path)) {
        distribution = osReleasePrettyName(*text);
        break;
      }
    }
    utsname names{};
    if (::uname(&names) == 0) operatingSystem_ = describeOperatingSystem(names.sysname, names.release, distribution);
    else operatingSystem_ = describeOperatingSystem("Linux", "", distribution);
  }
  return *operatingSystem_;
}

std::string LinuxDeviceServices::systemLanguage() {
  return std::string(systemLanguageFromLocale(messageLocale(options_.environment)));
}

bool LinuxDeviceServices::networkReachable() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    Log::warning(std::string("cannot list network interfaces: ") + std::strerror(errno));
    return false;
  }
  bool reachable = false;
  // Entries may carry no address, hence the null check. One usable interface settles the answer,
  // which says nothing about whether a server responds.
  for (const ifaddrs* it = list; it && !reachable; it = it->ifa_next)
    if (it->ifa_addr) reachable = interfaceReachesNetwork(it->ifa_flags, it->ifa_addr->sa_family);
  ::freeifaddrs(list);
  return reachable;
}

bool LinuxDeviceServices::openUrl(const std::string& url) {
  // The check comes before the launcher, so a refused address starts no program.
  const UrlVerdict verdict = checkUrlToOpen(url);
  if (!verdict.allowed) {
    Log::warning("openUrl refused \"" + printableUrl(url) + "\": " + verdict.reason);
    return false;
  }
  return options_.launcher({"xdg-open", url});
}

}  // namespace gm
