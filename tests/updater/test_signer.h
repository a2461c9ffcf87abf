#pragma once
// A signing key made with libsodium when a test runs, and the minisign texts it produces: the
// public key as the build carries it and signature files of either kind.
#include <sodium.h>

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "updater/minisign.h"

namespace vantor::updater::testing {

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

inline std::string_view as_text(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct TestKey {
  KeyId key_id{};
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES]{};
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES]{};

  static TestKey make() {
    if (sodium_init() < 0) std::abort();
    TestKey key;
    randombytes_buf(key.key_id.data(), key.key_id.size());
    crypto_sign_keypair(key.public_key, key.secret_key);
    return key;
  }

  // Base64 of the two-line public key text.
  std::string public_key_base64() const {
    char id[17];
    for (int i = 0; i < 8; ++i) std::snprintf(id + 2 * i, 3, "%02X", key_id[7 - i]);
    std::string line = "Ed" + std::string(as_text(key_id)) + std::string(as_text(public_key));
    return base64("untrusted comment: minisign public key: " + std::string(id) + "\n" + base64(line) + "\n");
  }

  std::string signature_of(std::span<const unsigned char> message, SignatureKind kind,
                           std::string_view trusted_comment = "timestamp:1767225600\tfile:vantor.tar") const {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    std::span<const unsigned char> signed_bytes = message;
    if (kind == SignatureKind::prehashed) {
      crypto_generichash(digest, sizeof digest, message.data(), message.size(), nullptr, 0);
      signed_bytes = digest;
    }
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, signed_bytes.data(), signed_bytes.size(), secret_key);
    std::string global_input = std::string(as_text(signature)) + std::string(trusted_comment);
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_input.data()),
                         global_input.size(), secret_key);
    std::string line = std::string(kind == SignatureKind::prehashed ? "ED" : "Ed") +
                       std::string(as_text(key_id)) + std::string(as_text(signature));
    return "untrusted comment: signature from minisign secret key\n" + base64(line) +
           "\ntrusted comment: " + std::string(trusted_comment) + "\n" + base64(as_text(global)) + "\n";
  }
};

}  // namespace vantor::updater::testing
