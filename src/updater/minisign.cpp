#include "updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace vantor::updater {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// The text's lines without their LF (or CRLF) ends; a final LF ends the last line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()), N, out.begin());
}

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return fail("libsodium could not be initialised");
  // libsodium's decoder reads some bytes outside the alphabet (those of 0x80 and above) as
  // letters of it: only the alphabet and the padding are let through to it.
  auto in_alphabet = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
  };
  if (!std::ranges::all_of(text, in_alphabet)) return fail("invalid Base64");
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return fail("invalid Base64");
  out.resize(length);
  return out;
}

Result<PublicKey> parse_public_key(std::string_view base64_text) {
  auto text = decode_base64(base64_text);
  if (!text) return fail("public key: " + text.error());
  auto lines = split_lines(*text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix))
    return fail("public key: not a minisign public key");
  auto bytes = decode_base64(lines[1]);
  if (!bytes || bytes->size() != 42 || !bytes->starts_with("Ed"))
    return fail("public key: not an Ed25519 minisign key");
  PublicKey key;
  copy_into(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_into(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

Result<SignatureFile> parse_signature_file(std::string_view text) {
  auto lines = split_lines(text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
    return fail("signature: not a minisign signature");
  auto signature = decode_base64(lines[1]);
  if (!signature || signature->size() != 74) return fail("signature: malformed signature line");
  SignatureFile file;
  if (signature->starts_with("ED"))
    file.kind = SignatureKind::prehashed;
  else if (signature->starts_with("Ed"))
    file.kind = SignatureKind::legacy;
  else
    return fail("signature: unknown signature algorithm");
  copy_into(file.key_id, std::string_view(*signature).substr(2, 8));
  copy_into(file.signature, std::string_view(*signature).substr(10, 64));
  file.trusted_comment = lines[2].substr(kTrustedPrefix.size());
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64) return fail("signature: malformed global signature line");
  copy_into(file.global_signature, *global);
  return file;
}

Result<void> verify_signature(const PublicKey& key, std::span<const std::uint8_t> message,
                              std::string_view signature_text) {
  if (!sodium_ready()) return fail("libsodium could not be initialised");
  auto file = parse_signature_file(signature_text);
  if (!file) return fail(file.error());
  if (file->key_id != key.key_id) return fail("signature: made with another key");

  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  std::span<const std::uint8_t> signed_bytes = message;
  if (file->kind == SignatureKind::prehashed) {
    crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0);
    signed_bytes = digest;
  }
  if (crypto_sign_verify_detached(file->signature.data(), signed_bytes.data(), signed_bytes.size(),
                                  key.key.data()) != 0)
    return fail("signature: the package does not match its signature");

  // The global signature covers the package signature followed by the trusted comment.
  std::vector<std::uint8_t> global(file->signature.begin(), file->signature.end());
  global.insert(global.end(), file->trusted_comment.begin(), file->trusted_comment.end());
  if (crypto_sign_verify_detached(file->global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0)
    return fail("signature: the trusted comment does not match its signature");
  return {};
}

}  // namespace vantor::updater
