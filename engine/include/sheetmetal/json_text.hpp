// JSON text written straight onto a string, byte for byte as the JSON
// library dumps the same value, without building a tree first.
#pragma once

#include <string>
#include <string_view>

namespace sm {

// A UTF-8 text as a JSON string: the library's short escapes, \u00xx for the
// other control characters, every other byte as it is.
void appendJsonText(std::string& out, std::string_view utf8);

// The library's shortest digits for a double; NaN and the infinities are null.
void appendJsonNumber(std::string& out, double v);

}  // namespace sm
