// Device services on a Linux desktop: the facts come from the machine id,
// DMI, uname, os-release and the locale variables; addresses go to xdg-open
// as an argument vector, never through a shell.
//
// Every source is a path or a function in LinuxDeviceOptions, so tests can
// point it at files of their own and at a launcher that starts nothing.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/device/device_services.h"

namespace gm {

struct LinuxDeviceOptions {
  std::string productName = "Glenmarrow Dash";
  // The first readable, non-empty file gives the machine facts the device id is hashed from.
  std::vector<std::string> machineIdPaths = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
  std::string dmiProductNamePath = "/sys/devices/virtual/dmi/id/product_name";
  std::vector<std::string> osReleasePaths = {"/etc/os-release", "/usr/lib/os-release"};
  // Reads an environment variable; empty when unset. Null: the process environment.
  std::function<std::string(const char* name)> environment;
  // Starts a program from an argument vector and reports whether it started.
  // Null: posix_spawnp, the child reaped in the background.
  std::function<bool(const std::vector<std::string>& argv)> launcher;
};

class LinuxDeviceServices final : public DeviceServices {
 public:
  LinuxDeviceServices() : LinuxDeviceServices(LinuxDeviceOptions{}) {}
  explicit LinuxDeviceServices(LinuxDeviceOptions options);

  std::string deviceId() override;
  std::string model() override;  // DMI product name, or "Linux PC"
  std::string operatingSystem() override;
  std::string systemLanguage() override;
  std::string productName() override { return options_.productName; }
  bool networkReachable() override;
  void setKeepScreenAwake(bool awake) override { keepAwake_ = awake; }
  bool keepScreenAwake() const override { return keepAwake_; }
  bool openUrl(const std::string& url) override;
  void quit() override { quitRequested_ = true; }
  bool quitRequested() const override { return quitRequested_; }

 private:
  LinuxDeviceOptions options_;
  // Facts do not change while the game runs; read once.
  std::optional<std::string> deviceId_, model_, operatingSystem_;
  bool keepAwake_ = false;
  bool quitRequested_ = false;
};

// --- the pure pieces, exposed for tests ---

// PRETTY_NAME of an os-release text (NAME when it has none), unquoted, without
// a trailing "(codename)": "Debian GNU/Linux 12 (bookworm)" gives "Debian GNU/Linux 12".
std::string osReleasePrettyName(std::string_view osRelease);
// "Linux", "6.1.0-13-amd64", "Debian GNU/Linux 12" -> "Linux 6.1.0 (Debian GNU/Linux 12)".
std::string describeOperatingSystem(std::string_view kernelName, std::string_view kernelRelease,
                                    std::string_view distribution);
// The locale that names the message language: the first set of LC_ALL, LC_MESSAGES, LANG.
std::string messageLocale(const std::function<std::string(const char*)>& environment);
// An interface reaches the network when it is up and running, not loopback, and has an IP address.
bool interfaceReachesNetwork(unsigned int flags, int addressFamily);

}  // namespace gm
