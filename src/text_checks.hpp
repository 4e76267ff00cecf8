// Small text checks shared by the command bodies.
#pragma once

#include <string>
#include <string_view>

namespace ovsm {

// Well-formed UTF-8: no overlongs, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// A-Z to a-z; every other byte as it is.
std::string ascii_lower(std::string_view text);

}  // namespace ovsm
