// The device and application facts of a browser page: an id made once per
// browser profile and kept in its storage (hashed, like the desktop's machine
// id), the browser and system from the user agent, the page's language,
// whether the browser is online, the screen wake lock, addresses opened in a
// new tab that cannot reach back into the game, and quitting to a goodbye screen.
#pragma once
#include <string>

#include "engine/device/device_services.h"

namespace gm {

class WebDeviceServices final : public DeviceServices {
 public:
  std::string deviceId() override;
  std::string model() override;
  std::string operatingSystem() override;
  std::string systemLanguage() override;
  std::string productName() override { return "Glenmarrow Dash"; }
  bool networkReachable() override;
  void setKeepScreenAwake(bool awake) override;
  bool keepScreenAwake() const override { return keepAwake_; }
  bool openUrl(const std::string& url) override;
  void quit() override { quitRequested_ = true; }
  bool quitRequested() const override { return quitRequested_; }

 private:
  std::string deviceId_;
  bool keepAwake_ = false;
  bool quitRequested_ = false;
};

}  // namespace gm
