#include "media_server/media_secret.h"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace vantor::media_server {

std::string make_media_secret() {
  if (sodium_init() < 0) {
    std::fputs("fatal: libsodium cannot start: no media secret can be made\n", stderr);
    std::abort();
  }
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::string hex(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  hex.pop_back();
  sodium_memzero(bytes.data(), bytes.size());
  return hex;
}

bool is_media_secret(std::string_view given, std::string_view secret) {
  // The length is no secret (always 64); only the digits are compared in constant time.
  if (secret.empty() || given.size() != secret.size()) return false;
  return sodium_memcmp(given.data(), secret.data(), secret.size()) == 0;
}

}  // namespace vantor::media_server
