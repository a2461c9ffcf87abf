#include "updater/https_client.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace vantor::updater {

namespace {

constexpr long kConnectTimeoutSeconds = 15;
// A transfer slower than one byte a second for this long is given up.
constexpr long kStallSeconds = 30;
constexpr long kMaxRedirects = 5;

bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

Result<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The system's authorities followed by the extra one, as one PEM bundle.
Result<std::string> ca_bundle(const std::filesystem::path& extra) {
  auto added = read_file(extra);
  if (!added) return fail("update CA file " + extra.string() + ": " + added.error());
  std::string bundle;
  if (const char* system = curl_version_info(CURLVERSION_NOW)->cainfo) {
    if (auto text = read_file(system)) bundle = std::move(*text) + "\n";
  }
  return bundle + *added;
}

struct Transfer {
  // Called with each piece of the body; a failure stops the transfer.
  std::function<Result<void>(CURL*, const char*, std::size_t)> on_data;
  std::string failure;  // why on_data stopped the transfer
};

std::size_t write_body(char* data, std::size_t, std::size_t length, void* user) {
  auto* transfer = static_cast<std::pair<Transfer*, CURL*>*>(user);
  auto accepted = transfer->first->on_data(transfer->second, data, length);
  if (!accepted) {
    transfer->first->failure = accepted.error();
    return 0;
  }
  return length;
}

Result<void> perform(const std::string& url, const HttpsOptions& options, Transfer& transfer) {
  if (!curl_ready()) return fail("libcurl could not be initialised");
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return fail("libcurl could not start a transfer");
  CURL* h = curl.get();
  std::string bundle;
  if (options.extra_ca_file) {
    auto text = ca_bundle(*options.extra_ca_file);
    if (!text) return fail(text.error());
    bundle = std::move(*text);
  }
  char error[CURL_ERROR_SIZE] = {};
  std::pair<Transfer*, CURL*> user{&transfer, h};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!bundle.empty()) {
    curl_blob blob{bundle.data(), bundle.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &user);
  CURLcode code = curl_easy_perform(h);
  if (code == CURLE_OK) return {};
  if (!transfer.failure.empty()) return fail(transfer.failure);
  return fail(std::string(*error ? error : curl_easy_strerror(code)));
}

std::optional<std::uint64_t> announced_length(CURL* h) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(length);
}

Result<void> write_all(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::string("download: write: ") + std::strerror(errno));
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

Result<std::string> fetch_text(const std::string& url, const HttpsOptions& options, std::uint64_t max_bytes) {
  std::string body;
  Transfer transfer;
  transfer.on_data = [&](CURL*, const char* data, std::size_t length) -> Result<void> {
    if (length > max_bytes - body.size())
      return fail("the answer is larger than " + std::to_string(max_bytes) + " bytes");
    body.append(data, length);
    return {};
  };
  if (auto done = perform(url, options, transfer); !done) return fail(done.error());
  return body;
}

Result<void> download_to_file(const std::string& url, int fd, const HttpsOptions& options,
                              DownloadProgress& progress) {
  bool started = false;
  Transfer transfer;
  transfer.on_data = [&](CURL* h, const char* data, std::size_t length) -> Result<void> {
    if (!started) {
      started = true;
      if (auto ok = progress.start(announced_length(h)); !ok) return ok;
    }
    if (auto ok = progress.received(length); !ok) return ok;
    return write_all(fd, data, length);
  };
  if (auto done = perform(url, options, transfer); !done) return fail("download: " + done.error());
  if (!started) {
    if (auto ok = progress.start(0); !ok) return fail(ok.error());
  }
  progress.finish();
  return {};
}

}  // namespace vantor::updater
