// The HTTP client contract every front end fills in, plus form encoding.
// Requests never block: get/postForm only queue the request, and the answer
// reaches its callback from poll(), which the frame loop calls once per frame
// on the game thread. So scripts see answers at a frame boundary, like any
// other event, and never from another thread.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gm {

struct HttpResponse {
  int status = 0;     // HTTP status; 0 when the transfer itself failed
  std::string body;
  std::string error;  // set when no answer arrived: unreachable, refused, timed out, disabled

  bool ok() const { return error.empty() && status >= 200 && status < 300; }
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

class HttpClient {
 public:
  using Callback = std::function<void(const HttpResponse&)>;

  virtual ~HttpClient() = default;

  virtual void get(std::string url, Callback callback) = 0;
  // Sends the fields as an application/x-www-form-urlencoded body.
  virtual void postForm(std::string url, FormFields fields, Callback callback) = 0;
  // Runs the callbacks of every request that has finished since the last poll.
  virtual void poll() = 0;
  // Requests whose callback has not run yet.
  virtual size_t pending() const = 0;
};

// Percent-encodes everything but the RFC 3986 unreserved characters
// (A-Z a-z 0-9 - . _ ~); a space becomes %20, so the result fits a path or a query.
std::string urlEncode(std::string_view text);

// The application/x-www-form-urlencoded body for the fields, in order:
// unreserved characters kept, space as '+', every other byte as upper-case %XX.
std::string urlEncodeForm(const FormFields& fields);

// Runs one callback for a client's poll: an exception it throws is logged with
// the url and swallowed, so one faulty script cannot starve the other callbacks.
void deliverHttpResponse(const HttpClient::Callback& callback, const HttpResponse& response,
                         std::string_view method, std::string_view url);

}  // namespace gm
