/*
 * Keeps one P-256 private key in a DeviceKeyVault and derives from it the commands' three answers:
 * the public key as base64 DER, a device id of "k" plus the lower-case hex SHA-256 of that DER,
 * and base64 DER ECDSA signatures of login challenges. Each key-using entry first calls
 * device_key_open_or_create, which loads the stored key bytes or generates, stores and rereads
 * them, then parses them with OpenSSL. public_point and sign_digest check the curve and the sizes
 * before using OpenSSL's output. Every failure travels as Result text, built by key_error_text or
 * taken from the vault's own sentence, and the Outcome functions only wrap those Results.
 */
#include "device_key.hpp"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

namespace ovsm {
namespace {

constexpr std::array<std::uint8_t, 27> kP256SpkiPrefix{0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2A, 0x86, 0x48,
                                                       0xCE, 0x3D, 0x02, 0x01, 0x06, 0x08, 0x2A, 0x86, 0x48,
                                                       0xCE, 0x3D, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};
// One leading format byte followed by a 32-byte X and a 32-byte Y, as public_point checks.
constexpr size_t kUncompressedPointSize = 65;
// r then s, 32 bytes each, as sign_digest fills it and device_challenge_sign splits it.
constexpr size_t kRawSignatureSize = 64;

// Deleters for unique_ptr, so every early return in the functions below frees the OpenSSL object
// it holds.
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct SigFree {
  void operator()(ECDSA_SIG* s) const { ECDSA_SIG_free(s); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Takes the earliest code from the thread's OpenSSL error queue; it is 0 when the queue is empty,
// which then prints as 00000000.
std::uint32_t openssl_status() { return static_cast<std::uint32_t>(ERR_get_error()); }

// d2i_AutoPrivateKey works out the key type from the DER itself and returns null on any parse
// failure, which becomes the open error.
Result<Pkey> parse_private_key(const std::string& pkcs8) {
  const auto* p = reinterpret_cast<const unsigned char*>(pkcs8.data());
  Pkey key(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(pkcs8.size())));
  if (!key) return Result<Pkey>::fail(key_error_text("打开设备密钥", openssl_status()));
  return Result<Pkey>::ok(std::move(key));
}

// When keygen fails, size is set to -1, so the single size check covers both a failed keygen and a
// failed encoding.
Result<std::string> new_private_key_pkcs8() {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  unsigned char* der = nullptr;
  const int size = key ? i2d_PrivateKey(key.get(), &der) : -1;
  if (size <= 0) return Result<std::string>::fail(key_error_text("创建不可导出设备密钥", openssl_status()));
  std::string out(reinterpret_cast<char*>(der), size);
  // Wipes the private key bytes before freeing OpenSSL's buffer; only the returned string keeps a
  // copy.
  OPENSSL_clear_free(der, size);
  return Result<std::string>::ok(std::move(out));
}

// Prefers the vault's own sentence; otherwise the status is shown as an 8-digit hex code.
std::string failure_text(std::string_view operation, const KeyFailure& failure) {
  return failure.sentence.empty() ? key_error_text(operation, failure.status) : failure.sentence;
}

// Opens the stored key, creating and storing one on first use.
Result<Pkey> device_key_open_or_create(const DeviceKeyVault& vault) {
  // The out-parameter is checked before the answer, because a failed load also answers nothing and
  // must not be taken for "no key yet".
  std::optional<KeyFailure> failure;
  auto stored = vault.load(failure);
  if (failure) return Result<Pkey>::fail(failure_text("打开 CNG 密钥库", *failure));
  if (!stored) {
    auto fresh = new_private_key_pkcs8();
    if (!fresh) return Result<Pkey>::fail(fresh.error);
    // create answers a failure or nothing; only a refused store stops here.
    if (auto f = vault.create(*fresh.value)) return Result<Pkey>::fail(failure_text("完成设备密钥", *f));
    // Read back what the vault holds: another start may have stored its key first.
    stored = vault.load(failure);
    // A reread that reports no failure and still finds no key is reported with a fixed status
    // code.
    if (failure || !stored)
      return Result<Pkey>::fail(failure ? failure_text("打开设备密钥", *failure)
                                        : key_error_text("打开设备密钥", 0x80090016u));
  }
  // Parses whatever the vault now holds, which after the reread may be a key stored by another
  // start rather than the one just generated.
  return parse_private_key(*stored);
}

// A 256-bit key on another curve (secp256k1, brainpool) has the same sizes, so
// sizes alone would pass it under the P-256 prefix.
bool is_p256(EVP_PKEY* key) {
  // Zeroed so the buffer still holds an empty, terminated text if the name call fails; prime256v1
  // is OpenSSL's name for P-256.
  char group[32] = {};
  return EVP_PKEY_is_a(key, "EC") && EVP_PKEY_get_group_name(key, group, sizeof group, nullptr) == 1 &&
         std::string_view(group) == "prime256v1";
}

// The buffer is one byte larger than a point, so a longer answer is reported by size rather than
// being cut to fit.
Result<Bytes> public_point(EVP_PKEY* key) {
  unsigned char point[kUncompressedPointSize + 1];
  size_t size = 0;
  if (!is_p256(key)) return Result<Bytes>::fail("CNG 返回了意外的 P-256 公钥格式");
  // A first call with no buffer asks only for the length, so a compressed or odd-sized point is
  // refused before anything is copied.
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0, &size) != 1)
    return Result<Bytes>::fail(key_error_text("读取公钥长度", openssl_status()));
  if (size != kUncompressedPointSize) return Result<Bytes>::fail("CNG 返回了意外的 P-256 公钥格式");
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &size) != 1)
    return Result<Bytes>::fail(key_error_text("导出设备公钥", openssl_status()));
  // Checks again after the copy: exactly 65 bytes, the uncompressed marker first, a 256-bit key;
  // the answer drops the marker, keeping bytes 1 to 64 as X then Y.
  if (size != kUncompressedPointSize || point[0] != 0x04 || EVP_PKEY_get_bits(key) != 256)
    return Result<Bytes>::fail("CNG 返回了意外的 P-256 公钥格式");
  return Result<Bytes>::ok(Bytes(point + 1, point + kUncompressedPointSize));
}

// ECDSA over the 32-byte digest; answers r then s, 32 bytes each.
Result<Bytes> sign_digest(EVP_PKEY* key, const Bytes32& digest) {
  if (!is_p256(key)) return Result<Bytes>::fail("CNG 返回了意外的 ECDSA 签名长度");
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr),
                                                                  EVP_PKEY_CTX_free);
  // The sizing call gives the largest possible DER length; the signing call then lowers size to
  // the real length, which is all d2i reads.
  size_t size = 0;
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
      EVP_PKEY_sign(ctx.get(), nullptr, &size, digest.data(), digest.size()) != 1)
    return Result<Bytes>::fail(key_error_text("读取签名长度", openssl_status()));
  Bytes der(size);
  if (EVP_PKEY_sign(ctx.get(), der.data(), &size, digest.data(), digest.size()) != 1)
    return Result<Bytes>::fail(key_error_text("设备挑战签名", openssl_status()));
  const unsigned char* p = der.data();
  // Parses the DER SEQUENCE of two INTEGERs that EVP_PKEY_sign produced.
  std::unique_ptr<ECDSA_SIG, SigFree> sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(size)));
  Bytes raw(kRawSignatureSize);
  // BN_bn2binpad left-pads to 32 bytes, so an r of 31 significant bytes gets one leading zero; a
  // value longer than 32 bytes answers -1 and is refused.
  if (!sig || BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), raw.data(), 32) != 32 ||
      BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), raw.data() + 32, 32) != 32)
    return Result<Bytes>::fail("CNG 返回了意外的 ECDSA 签名长度");
  return Result<Bytes>::ok(std::move(raw));
}

// Two characters per byte, high nibble first: 0xA5 becomes "a5", and 32 digest bytes become 64
// characters.
std::string hex_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) out += {kHex[b >> 4], kHex[b & 15]};
  return out;
}

Outcome outcome_of(const Result<std::string>& r) {
  return r ? Outcome::value(*r.value) : Outcome::error(r.error);
}

}  // namespace

// The status is always 8 upper-case hex digits, with the 9-byte buffer holding the terminator:
// status 0x1234 reads as 0x00001234 after the operation name.
std::string key_error_text(std::string_view operation, std::uint32_t status) {
  char code[9];
  std::snprintf(code, sizeof code, "%08X", status);
  return std::string(operation) + " 失败（0x" + code + "）";
}

// Standard alphabet with '=' padding; the exact output length is reserved, e.g. 64 bytes give
// (64+2)/3*4 = 88 characters.
std::string base64_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    // Packs up to three bytes into a 24-bit group, with missing bytes as zero.
    const std::uint32_t group = bytes[i] << 16 | (n > 1 ? bytes[i + 1] << 8 : 0) | (n > 2 ? bytes[i + 2] : 0);
    // A group of n bytes yields n+1 alphabet characters and the rest '=': one trailing byte gives
    // two characters and "==".
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// Leading zero bytes are stripped, but one byte always remains, so an all-zero value encodes as 02
// 01 00.
Bytes der_encode_integer(const Bytes32& value) {
  size_t first = 0;
  while (first + 1 < value.size() && value[first] == 0) ++first;
  Bytes content(value.begin() + static_cast<long>(first), value.end());
  // A set high bit would read as negative, so a 0x00 is prepended: 00 00 80 followed by 29 bytes
  // strips to 30 bytes, grows to 31, and gets the header 02 1F.
  if (content.front() & 0x80) content.insert(content.begin(), 0x00);
  Bytes out{0x02, static_cast<std::uint8_t>(content.size())};
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// Each INTEGER is at most 35 bytes, so the total of at most 70 always fits the one-byte length
// form used here.
Bytes der_encode_signature(const Bytes32& r, const Bytes32& s) {
  const Bytes ri = der_encode_integer(r), si = der_encode_integer(s);
  Bytes out{0x30, static_cast<std::uint8_t>(ri.size() + si.size())};
  out.insert(out.end(), ri.begin(), ri.end());
  out.insert(out.end(), si.begin(), si.end());
  return out;
}

// The fixed 27-byte prefix followed by X and Y, 91 bytes in all.
Bytes public_key_der_from_xy(std::span<const std::uint8_t, 64> xy) {
  Bytes der(kP256SpkiPrefix.begin(), kP256SpkiPrefix.end());
  der.insert(der.end(), xy.begin(), xy.end());
  return der;
}

// Any input length, empty included, is hashed; a digest that is not exactly 32 bytes is refused.
Result<Bytes32> sha256_digest(std::span<const std::uint8_t> bytes) {
  Bytes32 digest{};
  unsigned int size = 0;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    return Result<Bytes32>::fail(key_error_text("打开 SHA-256", openssl_status()));
  if (EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) != 1 || size != digest.size())
    return Result<Bytes32>::fail(key_error_text("计算 SHA-256", openssl_status()));
  return Result<Bytes32>::ok(digest);
}

Result<Bytes> device_public_key_der(const DeviceKeyVault& vault) {
  auto key = device_key_open_or_create(vault);
  if (!key) return Result<Bytes>::fail(key.error);
  auto xy = public_point(key.value->get());
  if (!xy) return xy;
  // The fixed 64-byte extent matches, because public_point answers only exactly 64 bytes.
  return Result<Bytes>::ok(public_key_der_from_xy(std::span<const std::uint8_t, 64>(xy.value->data(), 64)));
}

Result<std::string> device_id_from_public_key(const DeviceKeyVault& vault) {
  auto der = device_public_key_der(vault);
  if (!der) return Result<std::string>::fail(der.error);
  auto digest = sha256_digest(*der.value);
  if (!digest) return Result<std::string>::fail(digest.error);
  // The id is "k" followed by 64 hex digits, 65 characters, and is the same for every call while
  // the vault keeps the same key.
  return Result<std::string>::ok("k" + hex_lower(*digest.value));
}

Result<std::string> device_challenge_sign(const DeviceKeyVault& vault, const std::string& message) {
  // The page signs only device-login challenges; anything else would turn the
  // device key into a signing service for whatever script reaches the bridge.
  if (!std::string_view(message).starts_with(kDeviceLoginPrefix))
    return Result<std::string>::fail("设备密钥只签署设备登录挑战");
  // The prefix is checked before the key is opened, so a refused message never causes a key to be
  // generated.
  auto key = device_key_open_or_create(vault);
  if (!key) return Result<std::string>::fail(key.error);
  // Hashes the message's bytes exactly as received, with no terminator or change of encoding.
  auto digest =
      sha256_digest(std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
  if (!digest) return Result<std::string>::fail(digest.error);
  auto raw = sign_digest(key.value->get(), *digest.value);
  if (!raw) return Result<std::string>::fail(raw.error);
  // The raw r and s are split and re-encoded as a DER signature, which is then answered in base64.
  Bytes32 r, s;
  std::copy_n(raw.value->begin(), 32, r.begin());
  std::copy_n(raw.value->begin() + 32, 32, s.begin());
  return Result<std::string>::ok(base64_encode(der_encode_signature(r, s)));
}

Outcome device_public_key(const DeviceKeyVault& vault) {
  auto der = device_public_key_der(vault);
  return der ? Outcome::value(base64_encode(*der.value)) : Outcome::error(der.error);
}

Outcome device_id_v2(const DeviceKeyVault& vault) { return outcome_of(device_id_from_public_key(vault)); }

Outcome sign_device_challenge(const DeviceKeyVault& vault, const std::string& message) {
  return outcome_of(device_challenge_sign(vault, message));
}

}  // namespace ovsm
