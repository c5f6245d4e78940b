// Helpers for the C++ side's JS glue (EM_JS), inside the module's scope.
// A string copied into the wasm heap; the caller frees it.
function gmNewUTF8(text) {
  var size = lengthBytesUTF8(text) + 1;
  var p = _malloc(size);
  stringToUTF8(text, p, size);
  return p;
}

// 0: the browser ("Chrome 156 (mobile)"), 1: the system ("Android 14"),
// 2: the page's language tag ("de-DE").
function gmUserAgentFact(which) {
  var ua = navigator.userAgent || "";
  if (which == 0) {
    var m = ua.match(/(Edg|OPR|Firefox|Chrome|Chromium|Version)\/(\d+)/);
    var names = { Edg: "Edge", OPR: "Opera", Version: "Safari" };
    var out = m ? (names[m[1]] || m[1]) + " " + m[2] : "Web browser";
    return /Mobi|Android|iPhone|iPad/.test(ua) ? out + " (mobile)" : out;
  }
  if (which == 1) {
    var os = ua.match(/Android [\d.]+|iPhone OS [\d_]+|CPU OS [\d_]+|Windows NT [\d.]+|Mac OS X [\d_.]+|CrOS|Linux/);
    return os ? os[0].replace(/_/g, ".") : navigator.platform || "Unknown system";
  }
  return (navigator.languages && navigator.languages[0]) || navigator.language || "";
}
