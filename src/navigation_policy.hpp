// Where the window may go: it stays on the shell's own origin; https links open
// in the system browser; everything else is refused.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace ovsm {

enum class NavigationVerdict { Allow, OpenExternally, Refuse };

bool is_on_origin(std::string_view uri, std::string_view origin);
NavigationVerdict navigation_verdict(std::string_view uri, std::string_view origin,
                                     std::span<const std::string> extra_origins = {});

}  // namespace ovsm
