/*
 * Writes a PDF 1.4 file in which each page is one full-page image. Every image and page size is
 * validated first. Then the catalogue (object 1), the page tree (2) and the info dictionary (3)
 * are written, followed by three objects per page: page, content stream and image XObject,
 * numbered 4 + 3i, 5 + 3i and 6 + 3i. PdfBytes appends everything to one byte buffer and records
 * where each object starts, and finish() turns those offsets into the cross-reference table and
 * trailer. The Kids list, /Parent and /Contents references all depend on this fixed numbering.
 */
#include "sheetmetal/documents/pdf_writer.hpp"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "image_check.hpp"
#include "sheetmetal/documents/document_error.hpp"
#include "sheetmetal/number_text.hpp"
#include "utf8.hpp"

namespace sm::documents {
namespace {

const char* const NO_PAGES = "PDF 至少需要一页图纸";
const char* const BAD_IMAGE = "PDF 页面图像无效";
const char* const BAD_PAGE_SIZE = "PDF 页面尺寸无效";

// %PDF-1.4, then a comment of four high bytes so transfer tools treat the file as binary.
constexpr unsigned char HEADER[] = {0x25, 0x50, 0x44, 0x46, 0x2D, 0x31, 0x2E, 0x34,
                                    0x0A, 0x25, 0xE2, 0xE3, 0xCF, 0xD3, 0x0A};

constexpr double MAX_SIDE = 65535;            // what a JPEG frame can hold
constexpr double MAX_PIXEL_BYTES = 1u << 30;  // far beyond any printed sheet

// Accepts only finite whole numbers from 1 to 1e9: 800 passes, while 12.5, 0 and NaN fail.
bool positiveInteger(double x) { return std::isfinite(x) && x >= 1 && x == std::floor(x) && x <= 1e9; }

// The bytes must be what the filter names, holding exactly the declared
// pixels: a viewer shows a broken or mis-sized image as an empty page.
bool dataMatches(const PageImage& p) {
  // Anything but DeviceGray counts three components; checkImage has already limited cs to
  // DeviceGray or DeviceRGB before this runs.
  const int components = p.cs == "DeviceGray" ? 1 : 3;
  if (p.filter == "DCTDecode")
    return jpegMatches(p.data, static_cast<int>(p.w), static_cast<int>(p.h), components);
  // Flate data here is raw 8-bit samples, so 100 × 50 RGB must inflate to exactly 15000 bytes. The
  // product is taken in double so a large w·h cannot overflow an integer before the cap is
  // applied.
  const double pixelBytes = p.w * p.h * components;
  if (pixelBytes > MAX_PIXEL_BYTES) return false;
  const auto expected = static_cast<std::size_t>(pixelBytes);
  // The expected size doubles as the inflate limit, so a stream that would inflate to more comes
  // back empty and fails the comparison, just as a short one does.
  return zlibInflatedSize(p.data, expected) == expected;
}

void checkImage(const PageImage& p) {
  // The && chain stops early, so dataMatches and its int casts only ever see whole sides from 1 to
  // 65535 and a known colour space and filter.
  const bool ok = positiveInteger(p.w) && positiveInteger(p.h) && p.w <= MAX_SIDE && p.h <= MAX_SIDE &&
                  (p.cs == "DeviceGray" || p.cs == "DeviceRGB") &&
                  (p.filter == "FlateDecode" || p.filter == "DCTDecode") && !p.data.empty() && dataMatches(p);
  if (!ok) throw DocumentError(BAD_IMAGE);
}

// Rounded to two decimals like the page's Math.round(x * 100) / 100.
std::string pageSize(const std::optional<double>& given, double fallback) {
  // A given size is rounded to two decimals (595.276 → 595.28); the fallback is used as it stands.
  // NaN, infinity, zero and negative results all throw.
  const double x = given ? jsRound(*given * 100) / 100 : fallback;
  if (!std::isfinite(x) || x <= 0) throw DocumentError(BAD_PAGE_SIZE);
  return numberText(x);
}

// Keeps only ASCII digits, up to the first 14, so separators such as '-', ':' and spaces are
// dropped and any later digits are ignored.
std::string dateDigits(const std::string& date) {
  std::string digits;
  for (char c : date)
    if (c >= '0' && c <= '9' && digits.size() < 14) digits += c;
  return digits;
}

class PdfBytes {
 public:
  // Starting the buffer with the header makes every object offset count the header bytes.
  PdfBytes() : out_(std::begin(HEADER), std::end(HEADER)) {}

  void text(const std::string& s) { out_.insert(out_.end(), s.begin(), s.end()); }
  void bytes(const Bytes& b) { out_.insert(out_.end(), b.begin(), b.end()); }

  // Object numbers are 1-based: slot number − 1 holds the byte offset of the object's "N 0 obj"
  // line. The vector grows on demand to fit the number.
  void begin(int number) {
    if (offsets_.size() < static_cast<std::size_t>(number)) offsets_.resize(number);
    offsets_[number - 1] = out_.size();
    text(std::to_string(number) + " 0 obj\n");
  }
  void end() { text("\nendobj\n"); }
  void object(int number, const std::string& body) {
    begin(number);
    text(body);
    end();
  }

  // The table starts with free entry 0 and then one offset per object in number order, so /Size is
  // offsets_.size() + 1; two pages give objects 1–9 and /Size 10. startxref points at the "xref"
  // keyword.
  Bytes finish() {
    const std::size_t xref = out_.size();
    const std::size_t size = offsets_.size() + 1;
    text("xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n");
    char entry[24];
    for (std::size_t offset : offsets_) {
      // Each entry is exactly 20 bytes (10-digit offset, generation, n, space, newline); the
      // 24-byte buffer holds that plus the terminator.
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
      text(entry);
    }
    text("trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n");
    // out_ is moved from here, so finish must be the last call on this object.
    return std::move(out_);
  }

 private:
  Bytes out_;
  std::vector<std::size_t> offsets_;
};

// first is this page's object number, and its content stream and image take first + 1 and first +
// 2, matching the Kids references writePdf builds.
void writePage(PdfBytes& pdf, const PageImage& p, int first) {
  const std::string W = pageSize(p.pw, A4_WIDTH_PT), H = pageSize(p.ph, A4_HEIGHT_PT);
  const std::string page = std::to_string(first), content = std::to_string(first + 1),
                    image = std::to_string(first + 2);
  pdf.object(first, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + W + " " + H +
                        "] /Resources << /XObject << /Im0 " + image + " 0 R >> >> /Contents " + content +
                        " 0 R >>");
  // The cm operator scales the unit image square to W × H, so the image fills the MediaBox
  // whatever its pixel size.
  const std::string draw = "q " + W + " 0 0 " + H + " 0 0 cm /Im0 Do Q\n";
  // /Length counts only the drawing operators; the newline before endstream is not part of the
  // stream.
  pdf.object(first + 1, "<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "endstream");
  // The image object is written in pieces instead of through object() so the binary data goes
  // straight from p.data into the buffer.
  pdf.begin(first + 2);
  pdf.text("<< /Type /XObject /Subtype /Image /Width " + numberText(p.w) + " /Height " + numberText(p.h) +
           " /ColorSpace /" + p.cs + " /BitsPerComponent 8 /Filter /" + p.filter + " /Length " +
           std::to_string(p.data.size()) + " >>\nstream\n");
  pdf.bytes(p.data);
  pdf.text("\nendstream");
  pdf.end();
}

}  // namespace

// Encodes text as a PDF hex string in UTF-16BE after the FEFF byte-order mark, four hex digits per
// unit. A code point above U+FFFF becomes a surrogate pair, e.g. U+1F600 → D83D DE00. Hex also
// means parentheses and backslashes in the title need no escaping.
std::string pdfUtf16Hex(const std::string& utf8) {
  std::string out = "<FEFF";
  char unit[8];
  const auto put = [&](unsigned u) {
    std::snprintf(unit, sizeof unit, "%04X", u);
    out += unit;
  };
  for (char32_t cp : codePoints(utf8)) {
    if (cp < 0x10000) {
      put(cp);
    } else {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return out + ">";
}

Bytes writePdf(const std::vector<PageImage>& pages, const PdfMeta& meta) {
  if (pages.empty()) throw DocumentError(NO_PAGES);
  // Every page is checked before a byte is written, so a refusal never leaves half a file.
  for (const PageImage& p : pages) {
    checkImage(p);
    // Called only so a bad size throws before any output; writePage rebuilds the same strings.
    pageSize(p.pw, A4_WIDTH_PT);
    pageSize(p.ph, A4_HEIGHT_PT);
  }
  PdfBytes pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i) kids += ' ';
    // Page i's first object is 4 + 3i, e.g. the second page is "7 0 R".
    kids += std::to_string(4 + 3 * i) + " 0 R";
  }
  pdf.object(2, "<< /Type /Pages /Count " + std::to_string(pages.size()) + " /Kids [" + kids + "] >>");
  pdf.object(3, "<< /Type /Info /Title " + pdfUtf16Hex(meta.title) +
                    " /Producer (OrVane RedidUvuvi App) /CreationDate (D:" + dateDigits(meta.date) + ") >>");
  for (std::size_t i = 0; i < pages.size(); ++i) writePage(pdf, pages[i], static_cast<int>(4 + 3 * i));
  return pdf.finish();
}

}  // namespace sm::documents
