#include "platform/web/web_device.h"

#include <cstdlib>

#include <emscripten/emscripten.h>

#include "engine/core/log.h"
#include "engine/device/device_id.h"
#include "engine/device/system_language.h"
#include "engine/device/url_policy.h"

namespace gm {

namespace {

// A random token made once per browser profile. localStorage may be switched
// off (private modes, policies): then the token lasts for this page load.
EM_JS(char*, gm_web_device_token, (), {
  var key = "glenmarrow.device";
  var token = null;
  try { token = localStorage.getItem(key); } catch (e) {}
  if (!token || !/^[0-9a-f]{32}$/.test(token)) {
    var bytes = new Uint8Array(16);
    crypto.getRandomValues(bytes);
    token = Array.from(bytes, function(b) { return (b + 256).toString(16).slice(1); }).join("");
    try { localStorage.setItem(key, token); } catch (e) {}
  }
  return gmNewUTF8(token);
});

// The facts are read in page/pre.js (its regular expressions do not survive a C string).
EM_JS(char*, gm_web_user_agent_fact, (int which), { return gmNewUTF8(gmUserAgentFact(which)); });

EM_JS(int, gm_web_online, (), { return navigator.onLine === false ? 0 : 1; });

// The wake lock is asked for and dropped asynchronously; the browser gives it
// up by itself when the page is hidden, so it is asked for again on return.
EM_JS(void, gm_web_wake_lock, (int on), {
  var g = (window.glenmarrowWake = window.glenmarrowWake || { want: false, lock: null });
  g.want = !!on;
  function ask() {
    if (!g.want || g.lock || !navigator.wakeLock || document.visibilityState !== "visible") return;
    navigator.wakeLock.request("screen").then(function(l) {
      g.lock = l;
      l.addEventListener("release", function() { g.lock = null; });
      if (!g.want) l.release();
    }).catch(function() {});
  }
  if (!g.listening) {
    g.listening = true;
    document.addEventListener("visibilitychange", ask);
  }
  if (g.want) ask();
  else if (g.lock) g.lock.release();
});

// noopener: the new tab gets no handle on this page (window.opener is null)
// and noreferrer keeps the game's address out of its request.
EM_JS(void, gm_web_open_tab, (const char* url), {
  window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
});

std::string take(char* text) {
  std::string s = text ? text : "";
  std::free(text);
  return s;
}

}  // namespace

std::string WebDeviceServices::deviceId() {
  if (deviceId_.empty()) deviceId_ = deviceIdFromMachineFacts("browser:" + take(gm_web_device_token()));
  return deviceId_;
}

std::string WebDeviceServices::model() { return take(gm_web_user_agent_fact(0)); }
std::string WebDeviceServices::operatingSystem() { return take(gm_web_user_agent_fact(1)); }
std::string WebDeviceServices::systemLanguage() {
  return std::string(systemLanguageFromLocale(take(gm_web_user_agent_fact(2))));
}
bool WebDeviceServices::networkReachable() { return gm_web_online() != 0; }

void WebDeviceServices::setKeepScreenAwake(bool awake) {
  keepAwake_ = awake;
  gm_web_wake_lock(awake ? 1 : 0);
}

bool WebDeviceServices::openUrl(const std::string& url) {
  UrlVerdict verdict = checkUrlToOpen(url);
  if (!verdict.allowed) {
    Log::warning("openUrl refused \"" + printableUrl(url) + "\": " + verdict.reason);
    return false;
  }
  gm_web_open_tab(url.c_str());
  return true;
}

}  // namespace gm
