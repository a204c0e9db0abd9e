#pragma once
// The host's HTTP client (libcurl underneath). Every request has a connect time-out and a total
// time-out, TLS is verified as libcurl verifies it by default (never turned off here), proxies
// come from libcurl's defaults, only http and https are spoken (redirects included; a transfer
// that starts on https is never redirected to plain http), redirects are followed up to a small
// limit, and no answer is read past the caller's bound on its size. Failures — no connection, a
// time-out, a TLS failure, an HTTP status of 400 or more, an answer over the bound — come back in
// the result with a message; nothing here throws for them. Calls block the calling thread until
// the answer or the time-out.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2::net {

struct Options {
  // Time to establish the connection, and for the whole request. A value of zero or less
  // stands for the default: a request without a time-out is never made.
  std::chrono::milliseconds connectTimeout{10000};
  std::chrono::milliseconds timeout{60000};
  long maxRedirects = 5;
  // The most bytes of the answer's body that are taken. An answer that announces more is refused
  // before its body is read, and one that sends more is cut off as soon as it passes the bound:
  // either fails with "the answer is larger than N bytes" and keeps nothing of it. Zero or less
  // stands for the default, as for the time-outs.
  std::int64_t maxBytes = 16 * 1024 * 1024;
};

// What came back. ok when the request completed with a status below 400; status is the last
// HTTP status received (0 when none arrived); error says why it failed (empty when ok).
struct Response {
  bool ok = false;
  long status = 0;
  std::string body;
  std::string error;
  explicit operator bool() const { return ok; }
};

struct DownloadResult {
  bool ok = false;
  long status = 0;
  std::string error;
  explicit operator bool() const { return ok; }
};

// Looks at the downloaded bytes before they are put in place; false refuses them.
using Check = std::function<bool(std::string_view bytes)>;

struct DownloadOptions : Options {
  Check check;          // none: every complete download is accepted
  mode_t mode = 0644;   // permissions of the installed file
};

// GETs url into a temporary file in the destination's folder (created when missing), checks
// it, and renames it over destination. On any failure (transport, HTTP status, a refusing
// check) the temporary file is removed and destination is left as it was. A check that throws
// has the temporary file removed too, and its exception passes on.
DownloadResult download(const std::string& url, const std::filesystem::path& destination,
                        const DownloadOptions& options = {});

// GETs url and returns the body (also the body of an HTTP error answer).
Response get(const std::string& url, const Options& options = {});

using Fields = std::vector<std::pair<std::string, std::string>>;

// POSTs the fields, in order, as application/x-www-form-urlencoded and returns the answer.
Response postForm(const std::string& url, const Fields& fields, const Options& options = {});

// The protocols a transfer that starts at `url` may be redirected to: "https" alone when the
// address is an https one (an encrypted transfer never goes on in the clear), else "http,https".
std::string redirectProtocols(std::string_view url);

// The form body for fields: name=value joined with "&", each part encoded byte by byte —
// letters, digits and "_.-~" stay, a space becomes "+", every other byte becomes "%XX"
// (upper-case hexadecimal).
std::string formEncode(const Fields& fields);

}  // namespace e2::net
