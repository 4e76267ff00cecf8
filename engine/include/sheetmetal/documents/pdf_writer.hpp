// A PDF 1.4 file in which every page is one full-page raster image, written
// object by object so the work sheet needs no PDF library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sm::documents {

using Bytes = std::vector<std::uint8_t>;

// A page's pixels, already compressed (zlib deflate of grey bytes, or JPEG).
struct PageImage {
  double w = 0, h = 0;                  // pixel size; must be positive integers
  std::string cs;                       // "DeviceGray" or "DeviceRGB"
  std::string filter;                   // "FlateDecode" or "DCTDecode"
  Bytes data;                           // non-empty
  std::optional<double> pw, ph;         // page size in points; A4 when absent
};

struct PdfMeta {
  std::string title = "作业单";         // UTF-8
  std::string date;                     // its digits (at most 14) form the creation date
};

// A4 portrait in points.
constexpr double A4_WIDTH_PT = 595.28;
constexpr double A4_HEIGHT_PT = 841.89;

// Throws the user-facing sentence for an empty page list, a bad image or a bad page size.
Bytes writePdf(const std::vector<PageImage>& pages, const PdfMeta& meta);

// "<FEFF....>": the text as UTF-16 code units in upper-case hexadecimal.
std::string pdfUtf16Hex(const std::string& utf8);

}  // namespace sm::documents
