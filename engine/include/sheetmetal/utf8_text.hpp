// Strict UTF-8 as a fatal decoder takes it: no overlong forms, no surrogates,
// nothing beyond U+10FFFF, no cut-off sequence.
#pragma once

#include <string_view>

namespace sm {

// Length of the valid sequence starting at s[i], 0 when there is none.
size_t utf8SequenceAt(std::string_view s, size_t i);

bool isUtf8(std::string_view s);

}  // namespace sm
