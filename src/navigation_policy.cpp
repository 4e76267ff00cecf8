/*
 * Sorts a URI the window is asked to load into allow, open in the system browser, or refuse, using
 * an exact prefix match on origins and a case-blind https test.
 */
#include "navigation_policy.hpp"

namespace ovsm {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

// "ovsm://app" itself, or followed by a path, query or fragment; never
// "ovsm://app.evil" or "ovsm://app@other".
bool is_on_origin(std::string_view uri, std::string_view origin) {
  // The origin comparison is case-sensitive, unlike the https test in navigation_verdict.
  if (!uri.starts_with(origin)) return false;
  const auto rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

NavigationVerdict navigation_verdict(std::string_view uri, std::string_view origin,
                                     std::span<const std::string> extra_origins) {
  if (is_on_origin(uri, origin)) return NavigationVerdict::Allow;
  for (const auto& extra : extra_origins)
    if (is_on_origin(uri, extra)) return NavigationVerdict::Allow;
  if (starts_with_ignoring_case(uri, "https://") && uri.size() > 8) return NavigationVerdict::OpenExternally;
  return NavigationVerdict::Refuse;
}

}  // namespace ovsm
