// The one number grammar of DXF values: [sign] digits [fraction] [exponent],
// where ".5" and "5." count; no hex, inf, nan or inner blanks.
#pragma once

#include <optional>
#include <string_view>

namespace sm::sheet::dxf {

// The finite value of an already trimmed text, correctly rounded as strtod
// reads it, or nothing when the text breaks the grammar or overflows.
std::optional<double> readDxfNumber(std::string_view text);

}  // namespace sm::sheet::dxf
