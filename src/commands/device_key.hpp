// The device's P-256 key: its public key as DER, the device id derived from it,
// and challenge signatures. The private key lives in a vault (the user's keyring)
// and never leaves this process.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "../command_bodies.hpp"

namespace ovsm {

inline constexpr std::string_view kDeviceKeyName = "OrvaneZederavedaDeviceV2";
// The only text the page signs with the device key (device login).
inline constexpr std::string_view kDeviceLoginPrefix = "orvsm-device-login-v2|";

// A failing platform call: its status reads as 8 upper-case hex digits,
// unless the platform put it in the user's words (`sentence`).
struct KeyFailure {
  std::uint32_t status = 0;
  std::string sentence;
};

// Where the private key is kept (PKCS#8 DER). `create` stores only when no key
// exists, so a key is never overwritten; both answer a failure status or nothing.
struct DeviceKeyVault {
  std::function<std::optional<std::string>(std::optional<KeyFailure>& failure)> load;
  std::function<std::optional<KeyFailure>(const std::string& pkcs8)> create;
};

using Bytes32 = std::array<std::uint8_t, 32>;

std::string key_error_text(std::string_view operation, std::uint32_t status);
std::string base64_encode(std::span<const std::uint8_t> bytes);
Bytes der_encode_integer(const Bytes32& value);
Bytes der_encode_signature(const Bytes32& r, const Bytes32& s);
// SubjectPublicKeyInfo of an uncompressed P-256 point given as X then Y.
Bytes public_key_der_from_xy(std::span<const std::uint8_t, 64> xy);
Result<Bytes32> sha256_digest(std::span<const std::uint8_t> bytes);

Result<Bytes> device_public_key_der(const DeviceKeyVault& vault);
Result<std::string> device_id_from_public_key(const DeviceKeyVault& vault);
Result<std::string> device_challenge_sign(const DeviceKeyVault& vault, const std::string& message);

Outcome device_public_key(const DeviceKeyVault& vault);
Outcome device_id_v2(const DeviceKeyVault& vault);
Outcome sign_device_challenge(const DeviceKeyVault& vault, const std::string& message);

}  // namespace ovsm
