#pragma once
// Signature check of update packages: minisign public keys and signature files, verified with
// libsodium. A package is accepted only when its signature was made by the configured key (same
// key id, valid Ed25519 signature) and the trusted comment carries a valid global signature, so
// neither the package nor the comment can be swapped without the secret key.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vantor::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

// How the package bytes were signed: "Ed" signs the bytes themselves, "ED" their BLAKE2b-512 hash.
enum class SignatureKind { legacy, prehashed };

struct SignatureFile {
  SignatureKind kind = SignatureKind::prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// `base64_text` is the Base64 of the two-line public key text (a comment line, then the key line).
Result<PublicKey> parse_public_key(std::string_view base64_text);

// The four-line signature text: untrusted comment, signature, trusted comment, global signature.
Result<SignatureFile> parse_signature_file(std::string_view text);

// Checks `message` against the signature text with `key`. The error says which check failed.
Result<void> verify_signature(const PublicKey& key, std::span<const std::uint8_t> message,
                              std::string_view signature_text);

// Standard Base64 (padded, no whitespace); none for anything else.
Result<std::string> decode_base64(std::string_view text);

}  // namespace vantor::updater
