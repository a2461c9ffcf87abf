#include "updater/minisign.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "config/app_config.h"
#include "test_signer.h"

namespace vantor::updater {
namespace {

using testing::TestKey;

std::string replace_line(std::string text, std::size_t index, std::string_view line) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return text.replace(start, text.find('\n', start) - start, line);
}

std::string line_of(const std::string& text, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

TEST(Base64, EveryByteOutsideTheStandardAlphabetIsRefused) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  ASSERT_EQ(decode_base64("ab/c").value(), std::string("\x69\xBF\xDC"));
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    if (alphabet.find(c) != std::string::npos || c == '=') continue;
    // In the place of the "/" of a text that decodes.
    EXPECT_FALSE(decode_base64(std::string("ab") + c + "c")) << "byte " << byte;
  }
}

TEST(PublicKey, TheBuildsKeyFormatParsesToItsIdAndKey) {
  auto signer = TestKey::make();
  auto text = signer.public_key_base64();
  ASSERT_TRUE(config::check_update_pubkey(text)) << "the configuration must accept the same text";
  auto key = parse_public_key(text);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key->key_id, signer.key_id);
  EXPECT_EQ(0, std::memcmp(key->key.data(), signer.public_key, 32));
}

TEST(PublicKey, RefusesWhatIsNotAnEd25519Key) {
  auto signer = TestKey::make();
  std::string line =
      "ED" + std::string(testing::as_text(signer.key_id)) + std::string(testing::as_text(signer.public_key));
  for (const std::string& text : {std::string("not base64!"), testing::base64("untrusted comment: x\n"),
                                  testing::base64("untrusted comment: x\n" + testing::base64(line) + "\n")})
    EXPECT_FALSE(parse_public_key(text)) << text;
}

struct SignatureCase {
  const char* name;
  // Makes the signature text for `message` (signed by `signer`; `other` is another key).
  std::function<std::string(const TestKey& signer, const TestKey& other,
                            std::span<const unsigned char> message)>
      make;
  const char* error;  // a part of the expected error; nullptr: accepted
};

class SignatureCheck : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureCheck, AcceptsOnlyAnIntactSignatureOfTheConfiguredKey) {
  auto signer = TestKey::make();
  auto other = TestKey::make();
  std::vector<unsigned char> message(70000);
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<unsigned char>(i * 7);
  auto key = parse_public_key(signer.public_key_base64());
  ASSERT_TRUE(key);
  auto verdict = verify_signature(*key, message, GetParam().make(signer, other, message));
  if (!GetParam().error) {
    EXPECT_TRUE(verdict) << verdict.error();
  } else {
    ASSERT_FALSE(verdict);
    EXPECT_NE(verdict.error().find(GetParam().error), std::string::npos) << verdict.error();
  }
}

std::vector<unsigned char> changed(std::span<const unsigned char> message) {
  std::vector<unsigned char> copy(message.begin(), message.end());
  copy[copy.size() / 2] ^= 1;
  return copy;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignatureCheck,
    ::testing::Values(
        SignatureCase{"legacy",
                      [](auto& s, auto&, auto m) { return s.signature_of(m, SignatureKind::legacy); },
                      nullptr},
        SignatureCase{"prehashed",
                      [](auto& s, auto&, auto m) { return s.signature_of(m, SignatureKind::prehashed); },
                      nullptr},
        SignatureCase{"crlf_lines",
                      [](auto& s, auto&, auto m) {
                        std::string text = s.signature_of(m, SignatureKind::prehashed), out;
                        for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
                        return out;
                      },
                      nullptr},
        SignatureCase{
            "legacy_other_bytes",
            [](auto& s, auto&, auto m) { return s.signature_of(changed(m), SignatureKind::legacy); },
            "does not match its signature"},
        SignatureCase{
            "prehashed_other_bytes",
            [](auto& s, auto&, auto m) { return s.signature_of(changed(m), SignatureKind::prehashed); },
            "does not match its signature"},
        SignatureCase{"another_key",
                      [](auto&, auto& o, auto m) { return o.signature_of(m, SignatureKind::prehashed); },
                      "made with another key"},
        SignatureCase{"another_key_claiming_our_id",
                      [](auto& s, auto& o, auto m) {
                        TestKey forger = o;
                        forger.key_id = s.key_id;
                        return forger.signature_of(m, SignatureKind::prehashed);
                      },
                      "does not match its signature"},
        SignatureCase{"legacy_tag_on_prehashed_signature",
                      [](auto& s, auto&, auto m) {
                        auto text = s.signature_of(m, SignatureKind::prehashed);
                        auto line = *decode_base64(line_of(text, 1));
                        line[1] = 'd';
                        return replace_line(text, 1, testing::base64(line));
                      },
                      "does not match its signature"},
        SignatureCase{"tampered_trusted_comment",
                      [](auto& s, auto&, auto m) {
                        return replace_line(s.signature_of(m, SignatureKind::prehashed), 2,
                                            "trusted comment: timestamp:1767225600\tfile:vantor-1.99.0.tar");
                      },
                      "trusted comment does not match"},
        SignatureCase{"global_signature_of_another_key",
                      [](auto& s, auto& o, auto m) {
                        auto forged = o;
                        forged.key_id = s.key_id;
                        auto theirs =
                            forged.signature_of(m, SignatureKind::prehashed, "trusted comment of theirs");
                        auto ours = s.signature_of(m, SignatureKind::prehashed, "trusted comment of theirs");
                        return replace_line(ours, 3, line_of(theirs, 3));
                      },
                      "trusted comment does not match"},
        SignatureCase{"bad_base64_signature_line",
                      [](auto& s, auto&, auto m) {
                        return replace_line(s.signature_of(m, SignatureKind::legacy), 1, "R@@@");
                      },
                      "malformed signature line"},
        SignatureCase{"short_signature_line",
                      [](auto& s, auto&, auto m) {
                        return replace_line(s.signature_of(m, SignatureKind::legacy), 1,
                                            testing::base64("EDshort"));
                      },
                      "malformed signature line"},
        SignatureCase{"bad_base64_global_line",
                      [](auto& s, auto&, auto m) {
                        return replace_line(s.signature_of(m, SignatureKind::legacy), 3, "not base64");
                      },
                      "malformed global signature"},
        SignatureCase{"unknown_algorithm",
                      [](auto& s, auto&, auto m) {
                        auto text = s.signature_of(m, SignatureKind::prehashed);
                        auto line = *decode_base64(line_of(text, 1));
                        line[0] = 'X';
                        return replace_line(text, 1, testing::base64(line));
                      },
                      "unknown signature algorithm"},
        SignatureCase{"three_lines",
                      [](auto& s, auto&, auto m) {
                        auto text = s.signature_of(m, SignatureKind::prehashed);
                        return text.substr(0, text.rfind('\n', text.size() - 2) + 1);
                      },
                      "not a minisign signature"},
        SignatureCase{"empty", [](auto&, auto&, auto) { return std::string(); }, "not a minisign signature"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantor::updater
