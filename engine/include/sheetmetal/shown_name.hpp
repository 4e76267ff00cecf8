// A name taken from a file or a command line, as it may appear inside a message: control
// characters made visible and the length cut to what a reader can take in.
#pragma once

#include <string>
#include <string_view>

namespace sm {

// Characters kept before the cut.
inline constexpr size_t SHOWN_NAME_LENGTH = 64;

// C0 controls and DEL become their pictures (␀ ␛ ␡), C1 controls \u0085;
// past SHOWN_NAME_LENGTH characters the rest becomes "…". The text is valid
// UTF-8 (the readers check that first); a stray byte is shown as \xFF.
std::string shownName(std::string_view name);

}  // namespace sm
