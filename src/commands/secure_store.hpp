// A small text key-value store kept in the user's protected store (the keyring),
// never in the web view's storage. It checks only the key's form and the size.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "../outcome.hpp"

namespace ovsm {

inline constexpr std::string_view kSecureTargetPrefix = "OrvaneZederaveda:";
inline constexpr std::string_view kSecureUser = "OrvaneZederaveda";
inline constexpr size_t kSecureKeyMaxBytes = 64;
inline constexpr size_t kSecureValueMaxBytes = 2560;

// The platform store; each call answers the platform's error description on failure.
struct SecretVault {
  // A stored value, or nothing when no entry exists.
  std::function<Result<std::optional<std::string>>(const std::string& target)> read;
  std::function<Result<Done>(const std::string& target, const std::string& value)> write;
  // Removing an absent entry succeeds.
  std::function<Result<Done>(const std::string& target)> remove;
};

Result<std::string> credential_target_name(std::string_view key);

Outcome secure_get(const SecretVault& vault, const std::string& key);
Outcome secure_set(const SecretVault& vault, const std::string& key, const std::string& value);
Outcome secure_delete(const SecretVault& vault, const std::string& key);

}  // namespace ovsm
