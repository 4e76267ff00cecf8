// How the machine code reads loosely typed values that come from the page:
// absent versus null, numbers tagged as non-finite by the facade (JSON has no
// NaN), and JavaScript's Number() and String.prototype.trim().
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace sm::machine {

using Json = nlohmann::json;

// Absent or null: the page's `??` reads both as "not given".
bool given(const Json& obj, const char* key);

// A JSON number, or the facade's tag for NaN and ±Infinity; typeof "number".
bool isNumber(const Json& v);
// The number of a value that isNumber(); NaN for anything else.
double numberOf(const Json& v);
// JavaScript Number(v): numeric text converts, other objects give NaN.
double jsNumber(const Json& v);

// String.prototype.trim: ASCII and Unicode white space, line ends, BOM.
std::string jsTrim(const std::string& s);
// String length in UTF-16 code units.
size_t jsLength(const std::string& s);

}  // namespace sm::machine
