/*
 * Encodes text byte by byte for urls and form bodies, and runs response callbacks behind a
 * catch-all. Both encoders share appendEncoded() and differ in how they write a space.
 */
#include "engine/net/http_client.h"

#include <exception>

#include "engine/core/log.h"

namespace gm {

namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void appendEncoded(std::string& out, std::string_view text, bool spaceAsPlus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    // A plain char may be signed, and a byte such as 0xC3 would then shift to a negative index
    // into kHex; unsigned, it gives 12 and 3, so %C3.
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out += ch;
    } else if (c == ' ' && spaceAsPlus) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
}

}  // namespace

std::string urlEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEncoded(out, text, false);
  return out;
}

std::string urlEncodeForm(const FormFields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // Each field adds at least its '=', so out is empty here for the first field alone, even when
    // names are empty.
    if (!out.empty()) out += '&';
    appendEncoded(out, name, true);
    out += '=';
    appendEncoded(out, value, true);
  }
  return out;
}

void deliverHttpResponse(const HttpClient::Callback& callback, const HttpResponse& response,
                         std::string_view method, std::string_view url) {
  // Calling an empty std::function throws, which would be logged as if the script had failed.
  if (!callback) return;
  const auto where = std::string(method) + " " + std::string(url);
  try {
    callback(response);
  } catch (const std::exception& e) {
    Log::error("HTTP callback for " + where + " threw: " + e.what());
  } catch (...) {
    Log::error("HTTP callback for " + where + " threw a non-standard exception");
  }
}

}  // namespace gm
