// What the user reads when the system keyring itself cannot be used: whole
// sentences that the commands answer as they are, never wrapped in a code.
#pragma once

#include <string_view>

namespace ovsm {

inline constexpr std::string_view kKeyringUnusable = "系统密钥环无法使用";
inline constexpr std::string_view kNoDefaultKeyring =
    "系统密钥环无法使用：没有默认密钥环，请在系统的“密码和密钥”中新建并解锁默认密钥环后重试";
inline constexpr std::string_view kNoKeyringService = "系统密钥环无法使用：系统没有运行密钥环服务";

inline bool is_keyring_sentence(std::string_view text) { return text.starts_with(kKeyringUnusable); }

}  // namespace ovsm
