// DER and base64 of fixed values, and the device key over an in-memory vault.
#include "commands/device_key.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

namespace ovsm {
namespace {

// Makes a 32-byte value that starts with the given bytes and is filled with rest after them; for
// example, filled({0x80}) is 80 followed by 31 bytes of 11.
Bytes32 filled(std::vector<std::uint8_t> head, std::uint8_t rest = 0x11) {
  Bytes32 v;
  v.fill(rest);
  std::copy(head.begin(), head.end(), v.begin());
  return v;
}

// Lowercase hex, two digits per byte, used for traces and prefix checks.
std::string hex(const Bytes& b) {
  std::string out;
  char two[3];
  for (auto x : b) std::snprintf(two, sizeof two, "%02x", x), out += two;
  return out;
}

// The last content byte must always equal the value's last byte, since the encoder only drops or
// adds bytes at the front. For example, 00 00 00 80 followed by 28 bytes drops three zeros to
// leave 29 bytes, then gains a 00 for the top bit, giving 30.
TEST(DerEncodeInteger, KeepsTheValueMinimalAndPositive) {
  struct Case {
    Bytes32 value;
    size_t length;     // content bytes
    std::string head;  // first bytes of the encoding
  };
  const std::vector<Case> cases{
      {filled({}, 0x00), 1, "020100"},   // zero keeps one byte
      {filled({0x80}), 33, "02210080"},  // top bit set: a 00 goes in front
      {filled({0xff}), 33, "022100ff"},
      {filled({0x7f}), 32, "02207f"},                      // top bit clear: as is
      {filled({0x00, 0x7f}), 31, "021f7f"},                // one leading zero dropped
      {filled({0x00, 0x00, 0x00, 0x80}), 30, "021e0080"},  // zeros dropped, then 00 for the top bit
      {filled({0x00, 0x00, 0x00, 0x01}), 29, "021d01"},
  };
  for (const auto& c : cases) {
    const Bytes der = der_encode_integer(c.value);
    SCOPED_TRACE(hex(der));
    // The tag and length take two bytes ahead of the content.
    EXPECT_EQ(der.size(), c.length + 2);
    EXPECT_EQ(der[1], c.length);
    EXPECT_EQ(hex(der).substr(0, c.head.size()), c.head);
    EXPECT_EQ(der.back(), c.value.back());
  }
}

TEST(DerEncodeSignature, OuterLengthIsTheSumOfBothIntegers) {
  // r, with its top bit set, encodes in 2 + 33 = 35 bytes, and s, with one leading zero, in 2 + 31
  // = 33 bytes, so the sequence length byte is 68. Zero values give the smallest eight-byte form.
  const Bytes sig = der_encode_signature(filled({0x80}), filled({0x00, 0x01}));
  EXPECT_EQ(sig[0], 0x30);
  EXPECT_EQ(sig[1], 35 + 33);
  EXPECT_EQ(sig.size(), 2u + 35 + 33);
  EXPECT_EQ(der_encode_signature(filled({}, 0), filled({}, 0)),
            (Bytes{0x30, 0x06, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00}));
  // OpenSSL reads our encoding back to the same numbers.
  const Bytes32 s = filled({0x00, 0x00, 0x9a});
  // s has two leading zeros and then a byte with its top bit set, so it is both stripped and
  // padded. Parsing it with d2i_ECDSA_SIG and padding back to 32 bytes must restore it.
  const Bytes big = der_encode_signature(filled({0xf0}), s);
  const unsigned char* p = big.data();
  ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(big.size()));
  ASSERT_NE(parsed, nullptr);
  unsigned char back[32];
  BN_bn2binpad(ECDSA_SIG_get0_s(parsed), back, 32);
  EXPECT_EQ(Bytes(back, back + 32), Bytes(s.begin(), s.end()));
  ECDSA_SIG_free(parsed);
}

// Covers each padding length, the last two alphabet characters + and /, and multibyte UTF-8
// encoded as its raw bytes.
TEST(Base64Encode, UsesTheStandardAlphabetWithPadding) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xfb\xff\xbf", "+/+/"},
      {"天", "5aSp"}};
  for (const auto& [in, out] : cases)
    EXPECT_EQ(base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(in.data()), in.size())), out);
}

// The status follows the given text and a space as 0x plus eight zero-padded uppercase hex digits,
// inside full-width parentheses.
TEST(KeyErrorText, WritesTheStatusAsEightUpperCaseHexDigits) {
  EXPECT_EQ(key_error_text("打开设备密钥", 0x80090016u), "打开设备密钥 失败（0x80090016）");
  EXPECT_EQ(key_error_text("计算 SHA-256", 0x2au), "计算 SHA-256 失败（0x0000002A）");
}

// The expected value is the well-known SHA-256 of empty input.
TEST(Sha256Digest, MatchesAKnownDigest) {
  const auto d = sha256_digest({});
  ASSERT_TRUE(d);
  EXPECT_EQ(hex(Bytes(d.value->begin(), d.value->end())),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Holds the PKCS#8 key text in memory. Loading reports load_failure or returns what is stored.
// Creating counts each successful call and keeps only the first key written, so a later create
// never replaces it.
struct MemoryVault {
  std::optional<std::string> stored;
  int creations = 0;
  std::optional<KeyFailure> load_failure, create_failure;
  DeviceKeyVault vault() {
    return {[this](std::optional<KeyFailure>& f) {
              f = load_failure;
              return load_failure ? std::nullopt : stored;
            },
            [this](const std::string& pkcs8) -> std::optional<KeyFailure> {
              if (create_failure) return create_failure;
              ++creations;
              if (!stored) stored = pkcs8;  // never overwrite
              return std::nullopt;
            }};
  }
};

TEST(DeviceKey, IsCreatedOnceAndGivesAConsistentKeyAndId) {
  MemoryVault memory;
  const auto vault = memory.vault();
  // Asking for the id first creates the key, and the public key request afterwards must reuse it,
  // leaving exactly one creation.
  const Outcome id = device_id_v2(vault);
  ASSERT_EQ(id.kind, Outcome::Kind::Text) << id.text;
  const Outcome key = device_public_key(vault);
  EXPECT_EQ(memory.creations, 1);
  EXPECT_EQ(device_id_v2(vault), id);
  // 124 base64 characters are 31 groups encoding 91 bytes, the DER public key, and 91 mod 3 = 1
  // gives the two padding characters.
  ASSERT_EQ(key.text.size(), 124u);
  EXPECT_TRUE(key.text.ends_with("=="));
  EXPECT_TRUE(key.text.starts_with("MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE"));  // the fixed 27-byte prefix
  EXPECT_EQ(id.text.size(), 65u);
  EXPECT_EQ(id.text[0], 'k');

  // The DER is what OpenSSL writes for the same key.
  const auto der = device_public_key_der(vault);
  // Parses the stored private key with OpenSSL and re-encodes its public half, so the shell's DER
  // can be compared with OpenSSL's.
  const auto* p = reinterpret_cast<const unsigned char*>(memory.stored->data());
  EVP_PKEY* pkey = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(memory.stored->size()));
  unsigned char* openssl_der = nullptr;
  const int size = i2d_PUBKEY(pkey, &openssl_der);
  EXPECT_EQ(*der.value, Bytes(openssl_der, openssl_der + size));
  OPENSSL_free(openssl_der);
  EVP_PKEY_free(pkey);
}

// Each failing step reports the vault's status with its own text. Stored bytes that are not a key
// give a parse failure whose status is not fixed, so only the prefix is checked.
TEST(DeviceKey, ReportsVaultFailuresWithTheirStatus) {
  MemoryVault memory;
  memory.load_failure = KeyFailure{2};
  EXPECT_EQ(device_public_key(memory.vault()), Outcome::error("打开 CNG 密钥库 失败（0x00000002）"));
  memory.load_failure.reset();
  memory.create_failure = KeyFailure{0x10};
  EXPECT_EQ(device_id_v2(memory.vault()), Outcome::error("完成设备密钥 失败（0x00000010）"));
  memory.create_failure.reset();
  memory.stored = "not a key";
  EXPECT_TRUE(device_public_key(memory.vault()).text.starts_with("打开设备密钥 失败（0x"));
}

// Messages that do not start with the exact lowercase prefix and a bar are refused before the
// vault is used, so no key gets created. An accepted challenge may contain non-ASCII text.
TEST(DeviceKey, SignsOnlyDeviceLoginChallenges) {
  MemoryVault memory;
  for (const std::string refused : {"", "hello", "xorvsm-device-login-v2|a|b", "ORVSM-DEVICE-LOGIN-V2|a"})
    EXPECT_EQ(sign_device_challenge(memory.vault(), refused), Outcome::error("设备密钥只签署设备登录挑战"));
  EXPECT_EQ(memory.creations, 0);
  EXPECT_EQ(sign_device_challenge(memory.vault(), "orvsm-device-login-v2|c|挑战").kind, Outcome::Kind::Text);
}

// Generates a fresh key for the given algorithm and parameter with OpenSSL and returns its
// private-key DER as a byte string.
std::string private_key_der(const char* algorithm, const char* parameter) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, algorithm, parameter);
  unsigned char* der = nullptr;
  const int size = i2d_PrivateKey(key, &der);
  std::string out(reinterpret_cast<char*>(der), size);
  OPENSSL_free(der);
  EVP_PKEY_free(key);
  return out;
}

// A key found under the device key's name that is not P-256 is refused, even a
// 256-bit one whose point and signature have the P-256 sizes.
TEST(DeviceKey, RefusesAStoredKeyOnAnotherCurve) {
  // Each foreign key is placed straight in memory, so nothing is created. The public key and id
  // calls fail on the point format, and signing fails on the signature length.
  for (const char* curve : {"secp256k1", "brainpoolP256r1", "P-384"}) {
    SCOPED_TRACE(curve);
    MemoryVault memory;
    memory.stored = private_key_der("EC", curve);
    EXPECT_EQ(device_public_key(memory.vault()), Outcome::error("CNG 返回了意外的 P-256 公钥格式"));
    EXPECT_EQ(device_id_v2(memory.vault()), Outcome::error("CNG 返回了意外的 P-256 公钥格式"));
    EXPECT_EQ(sign_device_challenge(memory.vault(), "orvsm-device-login-v2|c"),
              Outcome::error("CNG 返回了意外的 ECDSA 签名长度"));
    EXPECT_EQ(memory.creations, 0);
  }
}

}  // namespace
}  // namespace ovsm
