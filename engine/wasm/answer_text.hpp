// Writing an answer's JSON text straight onto the answer, byte for byte as
// the JSON library would dump the same value (compact, UTF-8 kept, numbers
// in its shortest form), without building the value as a tree first.
#pragma once

#include <string>
#include <string_view>

#include "entries.hpp"
#include "sheetmetal/json_text.hpp"

namespace sm::api {

// A text as a JSON string; a text that is not UTF-8 gets the library's
// replacement characters, as a dumped answer does.
void appendJsonString(std::string& out, std::string_view s);
// Numbers: sm::appendJsonNumber.
using sm::appendJsonNumber;
// Any value, through the library's own writer.
void appendJson(std::string& out, const Json& value);

}  // namespace sm::api
