// The device and application facts and services the game asks its platform
// for: who the device is, what it runs, which language it speaks, whether the
// network is there, and a few requests (keep the screen on, open an address,
// quit). One contract, filled in per front end: HeadlessDeviceServices here,
// LinuxDeviceServices in platform/native.
#pragma once
#include <string>

namespace gm {

class DeviceServices {
 public:
  virtual ~DeviceServices() = default;

  // Stable for this machine, and a hash: never a raw machine identifier.
  virtual std::string deviceId() = 0;
  virtual std::string model() = 0;
  // e.g. "Linux 6.1.0 (Debian GNU/Linux 12)"
  virtual std::string operatingSystem() = 0;
  // One of the names of systemLanguageNames() (engine/device/system_language.h).
  virtual std::string systemLanguage() = 0;
  virtual std::string productName() = 0;

  virtual bool networkReachable() = 0;

  // A request the front end honours while the game runs (no screen saver, no dimming).
  virtual void setKeepScreenAwake(bool awake) = 0;
  virtual bool keepScreenAwake() const = 0;

  // Opens http, https and mailto addresses with the system's opener; refuses
  // anything else (see checkUrlToOpen) and then returns false.
  virtual bool openUrl(const std::string& url) = 0;

  // Asks the front end to leave at the end of the frame; it polls quitRequested().
  virtual void quit() = 0;
  virtual bool quitRequested() const = 0;
};

}  // namespace gm
