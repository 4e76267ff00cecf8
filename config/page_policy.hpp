// The Content-Security-Policy of a served page: the configured directives plus,
// per serving, fresh nonces in place of the page's placeholders and the stored
// script hashes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ovsm::config {

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};
using Csp = std::vector<CspDirective>;

inline constexpr std::string_view kScriptNoncePlaceholder = "__OVSM_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__OVSM_STYLE_NONCE__";

using NonceSource = std::function<std::uint64_t()>;

struct ServedPage {
  std::string text;
  std::string policy;
};

std::string csp_text(const Csp& csp);

ServedPage serve_html_page(std::string text, const Csp& configured,
                           std::span<const std::string_view> script_hashes, std::string_view page_hashes,
                           const NonceSource& next_nonce);

}  // namespace ovsm::config
