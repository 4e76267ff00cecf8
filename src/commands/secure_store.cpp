/*
 * Maps a page's key to a vault target name and runs get, set and delete through the injected
 * SecretVault. Every command checks the key first, so a malformed key never reaches the vault.
 * Vault errors are wrapped with the operation's words, except keyring sentences, which pass
 * through unchanged.
 */
#include "secure_store.hpp"

#include "../text_checks.hpp"
#include "keyring_words.hpp"

namespace ovsm {
namespace {

// ASCII letters, digits, dot, underscore and hyphen only; any byte of a multi-byte UTF-8 character
// is refused.
bool is_key_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

// The platform's description stands where the Windows error code stood; a
// keyring that cannot be used at all is told in its own sentence.
std::string store_error(std::string_view what, const std::string& detail) {
  if (is_keyring_sentence(detail)) return detail;
  return std::string(what) + "（" + detail + "）";
}

}  // namespace

// Accepts 1 to 64 allowed bytes and adds the fixed prefix: "token" becomes kSecureTargetPrefix
// followed by "token".
Result<std::string> credential_target_name(std::string_view key) {
  bool valid = !key.empty() && key.size() <= kSecureKeyMaxBytes;
  for (char c : key) valid = valid && is_key_byte(c);
  if (!valid) return Result<std::string>::fail("安全存储键名不合法");
  return Result<std::string>::ok(std::string(kSecureTargetPrefix) + std::string(key));
}

Outcome secure_get(const SecretVault& vault, const std::string& key) {
  auto target = credential_target_name(key);
  if (!target) return Outcome::error(target.error);
  auto stored = vault.read(*target.value);
  if (!stored) return Outcome::error(store_error("读取 Windows 安全存储失败", stored.error));
  // An absent entry answers nothing rather than an error.
  if (!*stored.value) return Outcome::none();
  if (!is_valid_utf8(**stored.value)) return Outcome::error("安全存储内容不是 UTF-8");
  return Outcome::value(std::move(**stored.value));
}

Outcome secure_set(const SecretVault& vault, const std::string& key, const std::string& value) {
  auto target = credential_target_name(key);
  if (!target) return Outcome::error(target.error);
  // The value's limit is counted in bytes and checked before the vault is touched.
  if (value.size() > kSecureValueMaxBytes) return Outcome::error("安全存储值过长");
  auto written = vault.write(*target.value, value);
  if (!written) return Outcome::error(store_error("写入 Windows 安全存储失败", written.error));
  return Outcome::none();
}

Outcome secure_delete(const SecretVault& vault, const std::string& key) {
  auto target = credential_target_name(key);
  if (!target) return Outcome::error(target.error);
  auto removed = vault.remove(*target.value);
  if (!removed) return Outcome::error(store_error("删除 Windows 安全存储失败", removed.error));
  return Outcome::none();
}

}  // namespace ovsm
