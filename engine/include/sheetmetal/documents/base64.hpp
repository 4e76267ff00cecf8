// Bytes cross the JSON boundary as base64 text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sm::documents {

std::string base64Encode(const std::vector<std::uint8_t>& bytes);
// Throws `message` for text that is not padded standard base64.
std::vector<std::uint8_t> base64Decode(const std::string& text, const std::string& message);

}  // namespace sm::documents
