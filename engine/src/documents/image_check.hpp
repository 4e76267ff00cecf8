// Checks that a page image's bytes are what their filter and size declare,
// without decoding the pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sm::documents {

// A JPEG (start of image, then markers up to a frame header) whose frame is
// width × height with `components` colour components.
bool jpegMatches(const std::vector<std::uint8_t>& data, int width, int height, int components);

// The byte count a zlib stream inflates to, or nothing when the stream is
// broken or would inflate to more than `limit` bytes. Only counts: the
// inflated bytes themselves are never held.
std::optional<std::size_t> zlibInflatedSize(const std::vector<std::uint8_t>& data, std::size_t limit);

}  // namespace sm::documents
