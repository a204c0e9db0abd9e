#include "e2/net/net.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

#include "e2/base/files.hpp"

namespace e2::net {

namespace {

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

constexpr std::chrono::milliseconds kDefaultConnect{10000};
constexpr std::chrono::milliseconds kDefaultTotal{60000};

Easy newEasy() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return Easy(curl_easy_init(), &curl_easy_cleanup);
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
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.maxRedirects < 0 ? 0L : options.maxRedirects);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
}

Outcome perform(CURL* curl, const char* errorBuffer) {
  Outcome out;
  out.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
  if (out.code != CURLE_OK) {
    out.error = errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(out.code));
  } else if (out.status >= 400) {
    out.error = "HTTP status " + std::to_string(out.status);
  }
  return out;
}

size_t toString(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

struct FileSink {
  int fd = -1;
  int error = 0;
};

size_t toFile(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  const size_t total = size * count;
  size_t done = 0;
  while (done < total) {
    const ssize_t n = ::write(sink->fd, data + done, total - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      sink->error = errno;
      return 0;  // aborts the transfer
    }
    done += static_cast<size_t>(n);
  }
  return total;
}

Response request(CURL* curl, const std::string& url, const Options& options) {
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Response response;
  common(curl, url, options, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &toString);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  const Outcome out = perform(curl, errorBuffer);
  response.ok = out.ok();
  response.status = out.status;
  response.error = out.error;
  return response;
}

// The temporary file of a download; removed with the object unless it was put in place.
class TempFile {
 public:
  explicit TempFile(const std::filesystem::path& destination) {
    auto folder = destination.parent_path();
    if (folder.empty()) folder = ".";
    std::filesystem::create_directories(folder);
    std::string name = (folder / ("." + destination.filename().string() + ".XXXXXX")).string();
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot create a file in " + folder.string());
    path_ = name;
  }
  ~TempFile() {
    close();
    if (!kept_) {
      std::error_code ec;
      std::filesystem::remove(path_, ec);
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  // Flushes, sets the mode and closes; an error code on failure.
  int finish(mode_t mode) {
    int err = 0;
    if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) err = errno;
    if (::close(fd_) != 0 && err == 0) err = errno;
    fd_ = -1;
    return err;
  }
  void keep() { kept_ = true; }

 private:
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
  std::filesystem::path path_;
  bool kept_ = false;
};

}  // namespace

DownloadResult download(const std::string& url, const std::filesystem::path& destination,
                        const DownloadOptions& options) {
  DownloadResult result;
  std::unique_ptr<TempFile> temp;
  try {
    temp = std::make_unique<TempFile>(destination);
  } catch (const std::exception& e) {
    result.error = e.what();
    return result;
  }
  auto easy = newEasy();
  if (!easy) {
    result.error = "cannot start a transfer";
    return result;
  }
  char errorBuffer[CURL_ERROR_SIZE] = {};
  FileSink sink{temp->fd()};
  common(easy.get(), url, options, errorBuffer);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &toFile);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);
  Outcome out = perform(easy.get(), errorBuffer);
  result.status = out.status;
  if (sink.error != 0) out.error = "cannot write " + temp->path().string() + ": " + std::strerror(sink.error);
  if (!out.ok()) {
    result.error = out.error;
    return result;
  }
  if (const int err = temp->finish(options.mode); err != 0) {
    result.error = "cannot write " + temp->path().string() + ": " + std::strerror(err);
    return result;
  }
  if (options.check) {
    const auto bytes = e2::readFile(temp->path());
    if (!bytes) {
      result.error = "cannot read back " + temp->path().string();
      return result;
    }
    if (!options.check(*bytes)) {
      result.error = "the downloaded file was refused";
      return result;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp->path(), destination, ec);
  if (ec) {
    result.error = "cannot put " + destination.string() + " in place: " + ec.message();
    return result;
  }
  temp->keep();
  result.ok = true;
  return result;
}

Response get(const std::string& url, const Options& options) {
  auto easy = newEasy();
  if (!easy) return Response{false, 0, {}, "cannot start a transfer"};
  curl_easy_setopt(easy.get(), CURLOPT_HTTPGET, 1L);
  return request(easy.get(), url, options);
}

Response postForm(const std::string& url, const Fields& fields, const Options& options) {
  auto easy = newEasy();
  if (!easy) return Response{false, 0, {}, "cannot start a transfer"};
  const std::string body = formEncode(fields);
  curl_easy_setopt(easy.get(), CURLOPT_POST, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(easy.get(), CURLOPT_COPYPOSTFIELDS, body.c_str());
  // libcurl sends application/x-www-form-urlencoded for these fields by itself.
  return request(easy.get(), url, options);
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
