// Device services: language names, the device id, the address check, and the
// Linux facts read from files of the test's own making.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/device/device_id.h"
#include "engine/device/headless_device_services.h"
#include "engine/device/sha256.h"
#include "engine/device/system_language.h"
#include "engine/device/url_policy.h"
#include "platform/native/linux_device.h"

namespace gm {
namespace {

// The rows pin down how a locale string is cut up: "_" and "-" both separate the parts, letter
// case is ignored, and an encoding or "@" modifier has no effect. For Chinese a script part
// outweighs the region: "zh_HK.UTF-8" is traditional by region, yet "zh-Hans-HK" is simplified.
TEST(DeviceLanguage, LocaleStringsMapToTheEngineNames) {
  // The "Unknown" rows at the end guard against loose matching: "english" must not pass as "en",
  // nor "haw_US" as some two-letter code. The empty string is "Unknown" too, while "C" and "POSIX"
  // count as English.
  const std::pair<const char*, const char*> cases[] = {
      {"de_DE.UTF-8", "German"},       {"pt_BR", "Portuguese"},         {"pt-BR", "Portuguese"},
      {"en_US.UTF-8@euro", "English"}, {"FR_fr", "French"},             {"fi", "Finnish"},
      {"zh_TW", "ChineseTraditional"}, {"zh_HK.UTF-8", "ChineseTraditional"}, {"zh-Hant-CN", "ChineseTraditional"},
      {"zh_MO", "ChineseTraditional"}, {"zh", "ChineseSimplified"},     {"zh_CN.GB2312", "ChineseSimplified"},
      {"zh_SG", "ChineseSimplified"},  {"zh-Hans-HK", "ChineseSimplified"},
      {"nb_NO", "Norwegian"},          {"nn", "Norwegian"},             {"no", "Norwegian"},
      {"sr_RS@latin", "SerboCroatian"}, {"hr_HR", "SerboCroatian"},     {"bs", "SerboCroatian"},
      {"iw_IL", "Hebrew"},             {"he", "Hebrew"},                {"in", "Indonesian"},
      {"eu_ES", "Basque"},             {"fo_FO", "Faroese"},            {"el_GR", "Greek"},
      {"C", "English"},                {"C.UTF-8", "English"},          {"POSIX", "English"},
      {"", "Unknown"},                 {"xx_YY", "Unknown"},            {"haw_US", "Unknown"},
      {"_US", "Unknown"},              {"e1_GB", "Unknown"},            {"english", "Unknown"},
  };
  // The quotes in the message keep the row with the empty locale recognisable when it fails.
  for (const auto& [locale, name] : cases) EXPECT_EQ(systemLanguageFromLocale(locale), name) << '"' << locale << '"';
}

TEST(DeviceLanguage, EveryResultIsInTheListOnce) {
  std::map<std::string_view, int> seen;
  for (auto name : kSystemLanguageNames) ++seen[name];
  // A name listed twice would have been counted to 2 by the loop above.
  for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
  // A map's count() is 0 or 1, so this tests only that the name is listed; the loop above covers
  // duplicates. "qq" is no real language code, so the fallback name has to be in the list as well.
  for (const char* code : {"af", "ar", "eu", "be", "bg", "ca", "cs", "da", "nl", "en", "et", "fo", "fi", "fr",
                           "de", "el", "he", "hu", "is", "id", "it", "ja", "ko", "lv", "lt", "nb", "pl", "pt",
                           "ro", "ru", "sr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi", "zh", "zh_TW", "qq"})
    EXPECT_EQ(seen.count(systemLanguageFromLocale(code)), 1u) << code;
}

TEST(DeviceHash, Sha256MatchesPublishedVectors) {
  EXPECT_EQ(toHex(Sha256::of("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(toHex(Sha256::of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the padding spills into a second block.
  EXPECT_EQ(toHex(Sha256::of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // Fed in uneven pieces, the result must not change.
  Sha256 pieces;
  const std::string million(1000000, 'a');
  // 997 is no multiple of SHA-256's 64-byte block, so the pieces end at shifting places inside a
  // block (37 bytes in, then 10, then 47). The million bytes make 1003 full pieces and a last one
  // of 9, which substr shortens by itself.
  for (std::size_t at = 0; at < million.size(); at += 997) pieces.update(std::string_view(million).substr(at, 997));
  EXPECT_EQ(toHex(pieces.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(DeviceId, IsAStableSaltedHashOfTheFacts) {
  const std::string machineId = "3d1219c7c4c5404aaa1f6d2a48adfda4";
  const std::string id = deviceIdFromMachineFacts(machineId);
  // The line end that a machine-id file usually carries must not change the id.
  EXPECT_EQ(id, deviceIdFromMachineFacts(machineId + "\n"));
  // 32 hex digits are 128 bits, half the length of a full SHA-256 digest.
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  EXPECT_EQ(id.find(machineId.substr(0, 8)), std::string::npos) << "the raw id shows through";
  // Compared with the same length of the plain digest, since a full 64-digit one would differ from
  // the id in any case.
  EXPECT_NE(id, toHex(Sha256::of(machineId)).substr(0, 32)) << "unsalted";
  // The two inputs differ in their last digit only.
  EXPECT_NE(id, deviceIdFromMachineFacts("3d1219c7c4c5404aaa1f6d2a48adfda5"));
}

TEST(DeviceUrl, OnlyWebAndMailAddressesAreOpened) {
  // The addresses are std::string, not char pointers, so that one of them can hold a NUL. That row
  // needs its explicit length of 22 (20 characters, the NUL and the "x"); without it the string
  // would end at the NUL and become an allowed address. The row built from kMaxUrlLength is 20
  // characters over the limit, as the prefix comes on top.
  const std::pair<std::string, bool> cases[] = {
      {"https://example.org/privacy", true},
      {"http://127.0.0.1:8080/a?b=c#d", true},
      {"HTTPS://Example.org", true},
      {"mailto:support@example.org?subject=Hi", true},
      {"", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"market://details?id=x", false},
      {"-a https://example.org", false},
      {"--help", false},
      {"https://example.org/\n--new-window", false},
      {"https://example.org/\x7f", false},
      {std::string("https://example.org/\0x", 22), false},
      {"https://exa mple.org", false},
      {"https:example.org", false},
      {"https://", false},
      {"https:///path", false},
      {"mailto:", false},
      {"example.org", false},
      {"https://example.org/" + std::string(kMaxUrlLength, 'a'), false},
  };
  for (const auto& [url, allowed] : cases) {
    const UrlVerdict verdict = checkUrlToOpen(url);
    EXPECT_EQ(verdict.allowed, allowed) << printableUrl(url);
    // A reason is given exactly when the address is refused, so callers can log it without a
    // separate case.
    EXPECT_EQ(verdict.reason.empty(), allowed) << printableUrl(url) << ": " << verdict.reason;
  }
  // The backslash is escaped along with the line break; otherwise an address containing the
  // literal text "\x0a" would print the same as one containing a real newline.
  EXPECT_EQ(printableUrl("a\nb\\"), "a\\x0ab\\x5c");
}

TEST(DeviceHeadless, RecordsRequestsAndAppliesTheAddressCheck) {
  HeadlessDeviceServices device;
  EXPECT_EQ(device.deviceId(), deviceIdFromMachineFacts("headless"));
  EXPECT_TRUE(device.openUrl("https://example.org"));
  EXPECT_FALSE(device.openUrl("file:///etc/passwd"));
  // Refused addresses are recorded too, in call order, with opened set to false.
  ASSERT_EQ(device.openUrlRequests().size(), 2u);
  EXPECT_TRUE(device.openUrlRequests()[0].opened);
  EXPECT_EQ(device.openUrlRequests()[1].url, "file:///etc/passwd");
  EXPECT_FALSE(device.openUrlRequests()[1].opened);

  device.setKeepScreenAwake(true);
  device.setKeepScreenAwake(false);
  // Each call is kept, not just the latest state, so a test can see that the screen was held awake
  // and then released.
  EXPECT_EQ(device.keepAwakeRequests(), (std::vector<bool>{true, false}));
  EXPECT_FALSE(device.keepScreenAwake());

  device.setNetworkReachable(false);
  EXPECT_FALSE(device.networkReachable());
  EXPECT_FALSE(device.quitRequested());
  // Here quitting only sets a flag; the process runs on and the test continues.
  device.quit();
  EXPECT_TRUE(device.quitRequested());

  // Setting the facts replaces the default id checked at the top of this test; the given id is
  // returned as it stands, without hashing.
  device.setFacts(HeadlessDeviceFacts{"fixed-id", "Pixel Test", "Android 14", "German", "Dash"});
  EXPECT_EQ(device.deviceId(), "fixed-id");
  EXPECT_EQ(device.systemLanguage(), "German");
}

// A scratch folder standing in for /etc and /sys.
class DeviceLinux : public ::testing::Test {
 protected:
  // Every path handed to the options lies in the scratch folder, so dir has to be set before
  // path() is first called. The test name and process id in the folder name keep tests running at
  // the same time in separate processes out of each other's files.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("gm_device_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    options.machineIdPaths = {path("machine-id"), path("dbus-machine-id")};
    options.dmiProductNamePath = path("product_name");
    options.osReleasePaths = {path("os-release")};
    // The lambda reads env when it is called, so a test can change variables after building its
    // device. A missing variable gives an empty string, and count() is asked first because
    // env[name] alone would insert an entry.
    options.environment = [this](const char* name) { return env.count(name) ? env[name] : std::string(); };
    // Records the argument list and reports success, so no browser is started by these tests.
    options.launcher = [this](const std::vector<std::string>& argv) {
      launched.push_back(argv);
      return true;
    };
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string path(const char* name) const { return (dir / name).string(); }
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the next line of a test reads it.
  void write(const char* name, const std::string& text) const { std::ofstream(path(name)) << text; }

  std::filesystem::path dir;
  LinuxDeviceOptions options;
  std::map<std::string, std::string> env;
  std::vector<std::vector<std::string>> launched;
};

TEST_F(DeviceLinux, FactsComeFromTheConfiguredFiles) {
  write("machine-id", "0123456789abcdef0123456789abcdef\n");
  write("product_name", "ThinkPad X13 Gen 2\n");
  write("os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
  LinuxDeviceServices device(options);

  EXPECT_EQ(device.deviceId(), deviceIdFromMachineFacts("0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(device.deviceId(), device.deviceId());
  EXPECT_EQ(device.model(), "ThinkPad X13 Gen 2");
  const std::string os = device.operatingSystem();
  EXPECT_EQ(os.rfind("Linux ", 0), 0u) << os;
  // The closing bracket straight after "12" shows that the code name "(bookworm)" was dropped.
  // PRETTY_NAME wins over NAME, which has no version here.
  EXPECT_NE(os.find(" (Debian GNU/Linux 12)"), std::string::npos) << os;
}

// Each fact falls back on its own: the id to the second configured path, a model name of nothing
// but blanks to "Linux PC", and the system description to one without brackets.
TEST_F(DeviceLinux, MissingFilesFallBack) {
  write("dbus-machine-id", "fedcba9876543210fedcba9876543210");
  write("product_name", "  \n");
  LinuxDeviceServices device(options);
  EXPECT_EQ(device.deviceId(), deviceIdFromMachineFacts("fedcba9876543210fedcba9876543210"));
  EXPECT_EQ(device.model(), "Linux PC");
  EXPECT_EQ(device.operatingSystem().find('('), std::string::npos) << "no distribution known";

  // With neither id file present there is still an id of the usual length. A new instance is built
  // for this, as the first has already read its id.
  std::filesystem::remove(path("dbus-machine-id"));
  LinuxDeviceServices bare(options);
  EXPECT_EQ(bare.deviceId().size(), 32u);
}

// LC_ALL outranks LC_MESSAGES, which outranks LANG. One device serves the whole test because the
// environment is consulted again on every call; a language cached at the first call would stay
// "Unknown".
TEST_F(DeviceLinux, LanguageFollowsPosixPrecedence) {
  LinuxDeviceServices device(options);
  EXPECT_EQ(device.systemLanguage(), "Unknown");
  env["LANG"] = "de_DE.UTF-8";
  EXPECT_EQ(device.systemLanguage(), "German");
  env["LC_MESSAGES"] = "fr_FR.UTF-8";
  EXPECT_EQ(device.systemLanguage(), "French");
  env["LC_ALL"] = "";  // set but empty counts as unset
  EXPECT_EQ(device.systemLanguage(), "French");
  env["LC_ALL"] = "ja_JP.UTF-8";
  EXPECT_EQ(device.systemLanguage(), "Japanese");
}

TEST_F(DeviceLinux, OpenUrlPassesOneArgumentAndRefusesUnsafeAddresses) {
  LinuxDeviceServices device(options);
  // Shell syntax in the address stays text: there is no shell to read it.
  EXPECT_TRUE(device.openUrl("https://example.org/page?x=1&y=$(id)"));
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", "https://example.org/page?x=1&y=$(id)"}));

  // Emptied so that the message looked for below can only come from the refusals that follow.
  Log::clear();
  EXPECT_FALSE(device.openUrl("javascript:alert(1)"));
  // Passed on, this would reach xdg-open as an option instead of an address.
  EXPECT_FALSE(device.openUrl("--version"));
  EXPECT_EQ(launched.size(), 1u) << "a refused address must not start anything";
  EXPECT_TRUE(Log::contains("openUrl refused \"javascript:alert(1)\""));
}

TEST_F(DeviceLinux, TheRealMachineIdIsHashedNotShown) {
  LinuxDeviceServices device;  // the real files
  const std::string id = device.deviceId();
  EXPECT_EQ(id, LinuxDeviceServices().deviceId()) << "stable across instances";
  std::ifstream in("/etc/machine-id");
  std::string raw;
  // Reading by word leaves out the line end, so raw is the bare id. The stability check above has
  // already run when the test is skipped here.
  if (!(in >> raw)) GTEST_SKIP() << "this machine has no /etc/machine-id";
  EXPECT_NE(id, raw);
  EXPECT_EQ(id.find(raw.substr(0, 8)), std::string::npos);
}

TEST(DeviceLinuxFacts, OsReleaseAndUnameMakeOneDescription) {
  // PRETTY_NAME is preferred wherever it stands in the file, and loses a bracketed ending; NAME is
  // used only without it, with escaped quotes resolved. A file with neither gives an empty string.
  const std::pair<const char*, const char*> releases[] = {
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n", "Debian GNU/Linux 12"},
      {"# comment\nNAME=Fedora\nPRETTY_NAME='Fedora Linux 39 (Workstation Edition)'\n", "Fedora Linux 39"},
      {"NAME=\"Ubuntu\"\nPRETTY_NAME=\"Ubuntu 22.04.3 LTS\"\n", "Ubuntu 22.04.3 LTS"},
      {"NAME=\"Alpine \\\"Edge\\\"\"\n", "Alpine \"Edge\""},
      {"ID=arch\n", ""},
  };
  for (const auto& [text, pretty] : releases) EXPECT_EQ(osReleasePrettyName(text), pretty) << text;

  // The kernel release is cut at its first dash, "6.1.0-13-amd64" becoming "6.1.0", while one with
  // no version number, such as "custom", stays whole. An empty distribution name leaves out the
  // brackets as well.
  EXPECT_EQ(describeOperatingSystem("Linux", "6.1.0-13-amd64", "Debian GNU/Linux 12"),
            "Linux 6.1.0 (Debian GNU/Linux 12)");
  EXPECT_EQ(describeOperatingSystem("Linux", "6.8.0", ""), "Linux 6.8.0");
  EXPECT_EQ(describeOperatingSystem("Linux", "custom", "Gentoo"), "Linux custom (Gentoo)");
}

TEST(DeviceLinuxFacts, OnlyARunningNonLoopbackInterfaceWithAnAddressCounts) {
  // IFF_UP says the interface is switched on, IFF_RUNNING that it is operational; a cable pulled
  // out clears the second and leaves the first, so both are required.
  const unsigned upRunning = IFF_UP | IFF_RUNNING;
  EXPECT_TRUE(interfaceReachesNetwork(upRunning, AF_INET));
  EXPECT_TRUE(interfaceReachesNetwork(upRunning, AF_INET6));
  EXPECT_FALSE(interfaceReachesNetwork(upRunning | IFF_LOOPBACK, AF_INET));
  EXPECT_FALSE(interfaceReachesNetwork(IFF_UP, AF_INET)) << "no carrier";
  EXPECT_FALSE(interfaceReachesNetwork(IFF_RUNNING, AF_INET)) << "down";
  // On Linux the system's interface list has link-level entries beside the IP ones, so a running
  // interface that has no IP address yet still appears in it.
  EXPECT_FALSE(interfaceReachesNetwork(upRunning, AF_PACKET)) << "a link without an IP address";
}

}  // namespace
}  // namespace gm
