// UTF-8 split into code points; a malformed byte becomes U+FFFD instead of failing.
#pragma once

#include <string>
#include <vector>

namespace sm::documents {

std::vector<char32_t> codePoints(const std::string& s);
std::string utf8Of(char32_t cp);

}  // namespace sm::documents
