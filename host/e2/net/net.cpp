#include "e2/net/net.hpp"

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "e2/base/files.hpp"

namespace e2::net {

namespace {

// libcurl is loaded on the first transfer, not at start: it brings some thirty libraries of its
// own (TLS, Kerberos, LDAP, ...), and most runs of the box download nothing.
struct Curl {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) init = nullptr;
  decltype(&curl_easy_cleanup) cleanup = nullptr;
  CURLcode (*setopt)(CURL*, CURLoption, ...) = nullptr;
  decltype(&curl_easy_perform) perform = nullptr;
  CURLcode (*getinfo)(CURL*, CURLINFO, ...) = nullptr;
  decltype(&curl_easy_strerror) strerror = nullptr;
  std::string error;  // why it could not be loaded; empty when it was
};

template <typename Fn>
bool symbol(void* library, const char* name, Fn& fn, std::string& error) {
  fn = reinterpret_cast<Fn>(::dlsym(library, name));
  if (!fn && error.empty()) error = std::string("libcurl has no ") + name;
  return fn != nullptr;
}

const Curl& libcurl() {
  static const Curl loaded = [] {
    Curl c;
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = ::dlerror();
      c.error = std::string("cannot load libcurl: ") + (why ? why : "unknown error");
      return c;
    }
    symbol(library, "curl_global_init", c.globalInit, c.error);
    symbol(library, "curl_easy_init", c.init, c.error);
    symbol(library, "curl_easy_cleanup", c.cleanup, c.error);
    symbol(library, "curl_easy_setopt", c.setopt, c.error);
    symbol(library, "curl_easy_perform", c.perform, c.error);
    symbol(library, "curl_easy_getinfo", c.getinfo, c.error);
    symbol(library, "curl_easy_strerror", c.strerror, c.error);
    if (c.error.empty() && c.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) c.error = "libcurl did not start";
    return c;
  }();
  return loaded;
}

struct EasyCleanup {
  void operator()(CURL* easy) const { libcurl().cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;

constexpr std::chrono::milliseconds kDefaultConnect{10000};
constexpr std::chrono::milliseconds kDefaultTotal{60000};
constexpr std::int64_t kDefaultMaxBytes = Options{}.maxBytes;

std::int64_t boundOf(const Options& options) { return options.maxBytes > 0 ? options.maxBytes : kDefaultMaxBytes; }

std::string tooLargeMessage(std::int64_t bound) {
  return "the answer is larger than " + std::to_string(bound) + " bytes";
}

// A transfer handle, or nothing with the reason.
Easy newEasy(std::string& error) {
  const Curl& c = libcurl();
  if (!c.error.empty()) {
    error = c.error;
    return nullptr;
  }
  Easy easy(c.init());
  if (!easy) error = "cannot start a transfer";
  return easy;
}

// What a transfer ended with: the transport result, the last status, and a readable message.
struct Outcome {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string error;
  bool ok() const { return code == CURLE_OK && status < 400; }
};

// Everything every request shares: the URL, time-outs, redirects and protocols. TLS and proxy
// settings are libcurl's defaults on purpose.
void common(CURL* curl, const std::string& url, const Options& options, char* errorBuffer) {
  const auto connect = options.connectTimeout.count() > 0 ? options.connectTimeout : kDefaultConnect;
  const auto total = options.timeout.count() > 0 ? options.timeout : kDefaultTotal;
  libcurl().setopt(curl, CURLOPT_URL, url.c_str());
  libcurl().setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  libcurl().setopt(curl, CURLOPT_NOSIGNAL, 1L);
  libcurl().setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
  libcurl().setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
  libcurl().setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  libcurl().setopt(curl, CURLOPT_MAXREDIRS, options.maxRedirects < 0 ? 0L : options.maxRedirects);
  libcurl().setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  const std::string redirects = redirectProtocols(url);
  libcurl().setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, redirects.c_str());
  // An announced length over the bound is refused before the body comes; the sinks below cut
  // off an answer that does not say its length and sends more.
  libcurl().setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(boundOf(options)));
}

// What the sinks share: how much they may take, how much they took, and whether they had to stop.
struct Bound {
  std::int64_t limit = 0;
  std::int64_t taken = 0;
  bool passed = false;
  // Takes count more bytes; false (and passed) when they would go over the limit.
  bool take(size_t count) {
    if (static_cast<std::uint64_t>(count) > static_cast<std::uint64_t>(limit - taken)) {
      passed = true;
      return false;
    }
    taken += static_cast<std::int64_t>(count);
    return true;
  }
};

Outcome perform(CURL* curl, const char* errorBuffer, const Bound& bound) {
  Outcome out;
  out.code = libcurl().perform(curl);
  libcurl().getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
  if (bound.passed || out.code == CURLE_FILESIZE_EXCEEDED) {
    if (out.code == CURLE_OK) out.code = CURLE_FILESIZE_EXCEEDED;
    out.error = tooLargeMessage(bound.limit);
  } else if (out.code != CURLE_OK) {
    out.error = errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(libcurl().strerror(out.code));
  } else if (out.status >= 400) {
    out.error = "HTTP status " + std::to_string(out.status);
  }
  return out;
}

struct StringSink {
  std::string* body = nullptr;
  Bound bound;
};

size_t toString(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<StringSink*>(user);
  const size_t total = size * count;
  if (!sink->bound.take(total)) return 0;  // aborts the transfer
  sink->body->append(data, total);
  return total;
}

struct FileSink {
  AtomicFileWrite* file = nullptr;
  int error = 0;
  Bound bound;
};

size_t toFile(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  const size_t total = size * count;
  if (!sink->bound.take(total)) return 0;  // aborts the transfer
  if (!sink->file->write(std::string_view(data, total))) {
    sink->error = errno;
    return 0;  // aborts the transfer
  }
  return total;
}

Response request(CURL* curl, const std::string& url, const Options& options) {
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Response response;
  StringSink sink{&response.body, Bound{boundOf(options)}};
  common(curl, url, options, errorBuffer);
  libcurl().setopt(curl, CURLOPT_WRITEFUNCTION, &toString);
  libcurl().setopt(curl, CURLOPT_WRITEDATA, &sink);
  const Outcome out = perform(curl, errorBuffer, sink.bound);
  if (sink.bound.passed) response.body.clear();
  response.ok = out.ok();
  response.status = out.status;
  response.error = out.error;
  return response;
}

}  // namespace

DownloadResult download(const std::string& url, const std::filesystem::path& destination,
                        const DownloadOptions& options) {
  DownloadResult result;
  // Written as every save of the box is: beside the file it replaces (the end of a link the owner
  // placed), which keeps its mode; put in place only once complete and checked.
  std::unique_ptr<AtomicFileWrite> file;
  try {
    file = std::make_unique<AtomicFileWrite>(destination, options.mode);
  } catch (const std::exception& e) {
    result.error = e.what();
    return result;
  }
  auto easy = newEasy(result.error);
  if (!easy) return result;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  FileSink sink{file.get(), 0, Bound{boundOf(options)}};
  common(easy.get(), url, options, errorBuffer);
  libcurl().setopt(easy.get(), CURLOPT_WRITEFUNCTION, &toFile);
  libcurl().setopt(easy.get(), CURLOPT_WRITEDATA, &sink);
  Outcome out = perform(easy.get(), errorBuffer, sink.bound);
  result.status = out.status;
  if (sink.error != 0) out.error = "cannot write " + file->temporaryPath().string() + ": " + std::strerror(sink.error);
  if (!out.ok()) {
    result.error = out.error;
    return result;
  }
  if (options.check) {
    const auto bytes = file->readBack(static_cast<std::size_t>(boundOf(options)));
    if (!bytes) {
      result.error = "cannot read back " + file->temporaryPath().string();
      return result;
    }
    if (!options.check(*bytes)) {
      result.error = "the downloaded file was refused";
      return result;
    }
  }
  try {
    file->commit();
  } catch (const std::exception& e) {
    result.error = "cannot put " + destination.string() + " in place: " + e.what();
    return result;
  }
  result.ok = true;
  return result;
}

Response get(const std::string& url, const Options& options) {
  std::string error;
  auto easy = newEasy(error);
  if (!easy) return Response{false, 0, {}, error};
  libcurl().setopt(easy.get(), CURLOPT_HTTPGET, 1L);
  return request(easy.get(), url, options);
}

Response postForm(const std::string& url, const Fields& fields, const Options& options) {
  std::string error;
  auto easy = newEasy(error);
  if (!easy) return Response{false, 0, {}, error};
  const std::string body = formEncode(fields);
  libcurl().setopt(easy.get(), CURLOPT_POST, 1L);
  libcurl().setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  libcurl().setopt(easy.get(), CURLOPT_COPYPOSTFIELDS, body.c_str());
  // libcurl sends application/x-www-form-urlencoded for these fields by itself.
  return request(easy.get(), url, options);
}

std::string redirectProtocols(std::string_view url) {
  constexpr std::string_view kHttps = "https://";
  const bool https = url.size() >= kHttps.size() && ::strncasecmp(url.data(), kHttps.data(), kHttps.size()) == 0;
  return https ? "https" : "http,https";
}

std::string formEncode(const Fields& fields) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto encode = [](std::string& out, std::string_view value) {
    for (const unsigned char c : value) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
          c == '-' || c == '~') {
        out += static_cast<char>(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
      }
    }
  };
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    encode(out, name);
    out += '=';
    encode(out, value);
  }
  return out;
}

}  // namespace e2::net
