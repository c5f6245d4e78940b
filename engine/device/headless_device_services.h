// Device services for headless runs and tests: fixed facts a test may change,
// and a record of what the game asked for (addresses opened, keep-awake
// requests) instead of doing it.
#pragma once
#include <string>
#include <vector>

#include "engine/device/device_services.h"

namespace gm {

struct HeadlessDeviceFacts {
  std::string deviceId;  // empty: derived from "headless" like a real machine's id
  std::string model = "Headless";
  std::string operatingSystem = "Headless";
  std::string systemLanguage = "English";
  std::string productName = "Glenmarrow Dash";
};

struct OpenUrlRequest {
  std::string url;
  bool opened = false;  // false when the address was refused
};

class HeadlessDeviceServices final : public DeviceServices {
 public:
  HeadlessDeviceServices() : HeadlessDeviceServices(HeadlessDeviceFacts{}) {}
  explicit HeadlessDeviceServices(HeadlessDeviceFacts facts);

  std::string deviceId() override { return facts_.deviceId; }
  std::string model() override { return facts_.model; }
  std::string operatingSystem() override { return facts_.operatingSystem; }
  std::string systemLanguage() override { return facts_.systemLanguage; }
  std::string productName() override { return facts_.productName; }
  bool networkReachable() override { return networkReachable_; }
  void setKeepScreenAwake(bool awake) override;
  bool keepScreenAwake() const override { return keepAwake_; }
  // Applies the same address check as a real opener, records the request and opens nothing.
  bool openUrl(const std::string& url) override;
  void quit() override { quitRequested_ = true; }
  bool quitRequested() const override { return quitRequested_; }

  const HeadlessDeviceFacts& facts() const { return facts_; }
  void setFacts(HeadlessDeviceFacts facts);
  void setNetworkReachable(bool reachable) { networkReachable_ = reachable; }
  const std::vector<OpenUrlRequest>& openUrlRequests() const { return openUrlRequests_; }
  const std::vector<bool>& keepAwakeRequests() const { return keepAwakeRequests_; }
  void clearQuitRequest() { quitRequested_ = false; }

 private:
  HeadlessDeviceFacts facts_;
  bool networkReachable_ = true;
  bool keepAwake_ = false;
  bool quitRequested_ = false;
  std::vector<OpenUrlRequest> openUrlRequests_;
  std::vector<bool> keepAwakeRequests_;
};

}  // namespace gm
