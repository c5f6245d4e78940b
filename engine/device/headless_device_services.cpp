/*
 * Answers from stored facts and keeps each request in a list, in order of arrival.
 */
#include "engine/device/headless_device_services.h"

#include "engine/core/log.h"
#include "engine/device/device_id.h"
#include "engine/device/url_policy.h"

namespace gm {

HeadlessDeviceServices::HeadlessDeviceServices(HeadlessDeviceFacts facts) { setFacts(std::move(facts)); }

void HeadlessDeviceServices::setFacts(HeadlessDeviceFacts facts) {
  facts_ = std::move(facts);
  // Runs for later fact changes too, so deviceId() is not left blank by facts without an id.
  if (facts_.deviceId.empty()) facts_.deviceId = deviceIdFromMachineFacts("headless");
}

void HeadlessDeviceServices::setKeepScreenAwake(bool awake) {
  keepAwake_ = awake;
  keepAwakeRequests_.push_back(awake);
}

bool HeadlessDeviceServices::openUrl(const std::string& url) {
  const UrlVerdict verdict = checkUrlToOpen(url);
  if (!verdict.allowed) Log::warning("openUrl refused \"" + printableUrl(url) + "\": " + verdict.reason);
  // Refused addresses are recorded as well, with opened false.
  openUrlRequests_.push_back(OpenUrlRequest{url, verdict.allowed});
  return verdict.allowed;
}

}  // namespace gm
