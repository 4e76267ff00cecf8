/*
 * Builds the policy for one serving of an HTML page. The configured directives are copied, and
 * every nonce placeholder in the text is swapped for a fresh number from the caller's source.
 * Those nonces and the stored hashes are merged into script-src and style-src, and the list is
 * written out as header text. Directives keep their configured order, a missing directive is
 * appended at the end, and a merged source is added only when that directive lacks it.
 */
#include "page_policy.hpp"

#include <algorithm>

namespace ovsm::config {
namespace {

// Replaces each occurrence with its own fresh nonce; answers the nonces used.
std::vector<std::string> replace_placeholders(std::string& text, std::string_view placeholder,
                                              const NonceSource& next_nonce) {
  std::vector<std::string> nonces;
  for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
    nonces.push_back(std::to_string(next_nonce()));
    text.replace(at, placeholder.size(), nonces.back());
    // Scanning resumes after the inserted nonce, so replaced text is not searched again; two
    // placeholders with a source yielding 7 then 9 become "7" and "9".
    at += nonces.back().size();
  }
  return nonces;
}

CspDirective& directive(Csp& csp, std::string_view name) {
  for (auto& d : csp)
    if (d.name == name) return d;
  return csp.emplace_back(CspDirective{std::string(name), {}});
}

void add_source(CspDirective& d, std::string source) {
  if (std::find(d.sources.begin(), d.sources.end(), source) == d.sources.end())
    d.sources.push_back(std::move(source));
}

void add_self_and_nonces(CspDirective& d, const std::vector<std::string>& nonces) {
  add_source(d, "'self'");
  for (const auto& n : nonces) add_source(d, "'nonce-" + n + "'");
}

std::vector<std::string> split_blanks(std::string_view text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find(' ', start), text.size());
    // Runs of blanks yield no empty parts: "a  b" gives "a" and "b".
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::string csp_text(const Csp& csp) {
  std::string out;
  for (const auto& d : csp) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) out += " " + s;
  }
  return out;
}

ServedPage serve_html_page(std::string text, const Csp& configured,
                           std::span<const std::string_view> script_hashes, std::string_view page_hashes,
                           const NonceSource& next_nonce) {
  Csp csp = configured;
  const auto script_nonces = replace_placeholders(text, kScriptNoncePlaceholder, next_nonce);
  // Script placeholders draw their nonces before any style placeholder does.
  const auto style_nonces = replace_placeholders(text, kStyleNoncePlaceholder, next_nonce);
  const auto own_hashes = split_blanks(page_hashes);

  // script-src is changed only when there is a script nonce or a hash, and then 'self' is ensured
  // as well.
  if (!script_nonces.empty() || !script_hashes.empty() || !own_hashes.empty()) {
    auto& script = directive(csp, "script-src");
    add_self_and_nonces(script, script_nonces);
    for (auto h : script_hashes) add_source(script, std::string(h));
    for (const auto& h : own_hashes) add_source(script, h);
  }
  if (!style_nonces.empty()) add_self_and_nonces(directive(csp, "style-src"), style_nonces);
  return ServedPage{std::move(text), csp_text(csp)};
}

}  // namespace ovsm::config
