// The raster PDF writer: exact bytes where the layout is fixed, and every file
// opened by qpdf and poppler, which do not trust our own reading of it.
#include "sheetmetal/documents/pdf_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include "pdf_tools.hpp"

namespace sm::documents {
namespace {

using testing::greyPattern;
using testing::runTool;
using testing::zlibStored;

std::string asText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The grey pattern is wrapped in stored zlib blocks, so the page is a valid FlateDecode image
// built without a compressor.
PageImage greyPage(int w, int h) { return PageImage{double(w), double(h), "DeviceGray", "FlateDecode", zlibStored(greyPattern(w, h))}; }

// Width and height from a baseline JPEG's start-of-frame marker.
std::pair<int, int> jpegSize(const std::string& j) {
  // Scanning starts past the 2-byte start-of-image marker. Each segment is FF, a marker byte, then
  // a big-endian length that counts itself but not the marker, so the next segment starts 2 +
  // length further on. The i + 9 bound keeps reads up to i + 8 inside the string.
  for (std::size_t i = 2; i + 9 < j.size();) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(j[k]); };
    // Reaching a byte that does not start a marker ends the search with {0, 0}, as does running
    // off the end.
    if (byte(i) != 0xFF) return {0, 0};
    const int marker = byte(i + 1), length = byte(i + 2) << 8 | byte(i + 3);
    // In a SOF0 or SOF2 header the height is at +5..+6 and the width at +7..+8. The pair is
    // returned as width, height.
    if (marker == 0xC0 || marker == 0xC2) return {byte(i + 7) << 8 | byte(i + 8), byte(i + 5) << 8 | byte(i + 6)};
    i += 2 + length;
  }
  return {0, 0};
}

// A 2 × 2 grey image of four bytes, small enough that the whole file can be spelled out byte for
// byte.
PageImage tinyPage() { return PageImage{2, 2, "DeviceGray", "FlateDecode", zlibStored({0, 255, 255, 0})}; }

TEST(PdfWriter, OnePageHasTheFixedObjectsAndCrossReference) {
  const PageImage page = tinyPage();
  const std::string pdf = asText(writePdf({page}, {"abc", "2026-12-13 11:48"}));
  // Object 1 is the catalog, 2 the page tree and 3 the info, and each page then takes three
  // objects: the page, its content stream and its image. The page is A4 in points, and the cm
  // operator stretches the image over it. Length 37 is the 36 characters of the content stream
  // plus the newline before endstream.
  const std::string head = std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") +
                           "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                           "2 0 obj\n<< /Type /Pages /Count 1 /Kids [4 0 R] >>\nendobj\n"
                           "3 0 obj\n<< /Type /Info /Title <FEFF006100620063> /Producer (OrVane RedidUvuvi App) "
                           "/CreationDate (D:202612131148) >>\nendobj\n"
                           "4 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << "
                           "/XObject << /Im0 6 0 R >> >> /Contents 5 0 R >>\nendobj\n"
                           "5 0 obj\n<< /Length 37 >>\nstream\nq 595.28 0 0 841.89 0 0 cm /Im0 Do Q\nendstream\nendobj\n"
                           "6 0 obj\n<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                           "/BitsPerComponent 8 /Filter /FlateDecode /Length " +
                           std::to_string(page.data.size()) + " >>\nstream\n" + asText(page.data) +
                           "\nendstream\nendobj\n";
  // The head is compared first, so that the cross-reference offsets below can be derived from the
  // real file.
  ASSERT_EQ(pdf.substr(0, head.size()), head);

  // The xref table follows the last object directly, so its offset equals the head length, and the
  // same number must follow startxref.
  const std::size_t xref = head.size();
  // Entry 0 heads the free list with generation 65535. Every in-use entry is a ten-digit offset, a
  // five-digit generation, "n" and a space plus newline, which makes each entry exactly 20 bytes.
  std::string expectXref = "xref\n0 7\n0000000000 65535 f \n";
  for (int obj = 1; obj <= 6; ++obj) {
    // Each offset is found by searching for the object header with a newline on both sides and
    // then stepping past the leading newline.
    const std::size_t at = pdf.find("\n" + std::to_string(obj) + " 0 obj\n") + 1;
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
    expectXref += line;
  }
  // /Size 7 counts objects 0 through 6.
  expectXref += "trailer\n<< /Size 7 /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  EXPECT_EQ(pdf.substr(xref), expectXref);
}

TEST(PdfWriter, PagesAreNumberedThreeObjectsApart) {
  const std::string two = asText(writePdf({tinyPage(), tinyPage()}, {}));
  // The second page takes objects 7, 8 and 9, so the xref has 10 entries and /Size is 10.
  EXPECT_NE(two.find("/Count 2 /Kids [4 0 R 7 0 R]"), std::string::npos);
  EXPECT_NE(two.find("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /XObject << /Im0 9 0 R "
                     ">> >> /Contents 8 0 R >>"),
            std::string::npos);
  EXPECT_NE(two.find("xref\n0 10\n"), std::string::npos);
  EXPECT_NE(two.find("/Size 10 "), std::string::npos);
}

TEST(PdfWriter, TitlesAreUtf16HexAndDatesKeepFourteenDigits) {
  const struct {
    std::string title, hex;
  } titles[] = {
      {"abc", "<FEFF006100620063>"},
      {"作业单", "<FEFF4F5C4E1A5355>"},
      {"", "<FEFF>"},
      {"a😀", "<FEFF0061D83DDE00>"},
      {std::string("x\xFFy"), "<FEFF0078FFFD0079>"},  // a broken byte becomes U+FFFD
  };
  // Titles are UTF-16BE behind the FEFF byte-order mark. U+1F600 becomes the surrogate pair D83D
  // DE00, and an empty title is the bare mark.
  for (const auto& t : titles) EXPECT_EQ(pdfUtf16Hex(t.title), t.hex) << t.title;

  const std::string pdf = asText(writePdf({tinyPage()}, {"作业单", "2026-12-13 11:48:59.123 and more 99"}));
  EXPECT_NE(pdf.find("/Title <FEFF4F5C4E1A5355> "), std::string::npos);
  // Only the first fourteen digits of the date text are kept. The separators, the fraction and the
  // trailing words and digits are all dropped.
  EXPECT_NE(pdf.find("/CreationDate (D:20261213114859) >>"), std::string::npos);
}

TEST(PdfWriter, PageSizeIsRoundedToTwoDecimals) {
  PageImage p = tinyPage();
  // 100.004999 rounds to 100.00 and is printed as "100". 200.125 is exact in binary, so it checks
  // that a half rounds up to 200.13.
  p.pw = 100.004999;
  p.ph = 200.125;
  const std::string pdf = asText(writePdf({p}, {}));
  // The same rounded numbers must appear both in the MediaBox and in the cm scale of the content
  // stream.
  EXPECT_NE(pdf.find("/MediaBox [0 0 100 200.13]"), std::string::npos);
  EXPECT_NE(pdf.find("q 100 0 0 200.13 0 0 cm /Im0 Do Q\n"), std::string::npos);
}

TEST(PdfWriter, RefusesBadInputWithItsSentence) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Puts the faulty page second, behind a good one, so the check must cover every page and not
  // only the first.
  const auto with = [](auto change) {
    PageImage p = tinyPage();
    change(p);
    return std::vector<PageImage>{tinyPage(), p};
  };
  const struct {
    const char* what;
    std::vector<PageImage> pages;
    const char* message;
  } cases[] = {
      {"no pages", {}, "PDF 至少需要一页图纸"},
      {"zero width", with([](PageImage& p) { p.w = 0; }), "PDF 页面图像无效"},
      {"fractional height", with([](PageImage& p) { p.h = 1.5; }), "PDF 页面图像无效"},
      {"NaN width", with([&](PageImage& p) { p.w = nan; }), "PDF 页面图像无效"},
      {"colour space", with([](PageImage& p) { p.cs = "DeviceCMYK"; }), "PDF 页面图像无效"},
      {"filter", with([](PageImage& p) { p.filter = "LZWDecode"; }), "PDF 页面图像无效"},
      {"no data", with([](PageImage& p) { p.data.clear(); }), "PDF 页面图像无效"},
      {"NaN page width", with([&](PageImage& p) { p.pw = nan; }), "PDF 页面尺寸无效"},
      {"infinite page height", with([&](PageImage& p) { p.ph = inf; }), "PDF 页面尺寸无效"},
      {"negative page width", with([](PageImage& p) { p.pw = -595.28; }), "PDF 页面尺寸无效"},
      {"rounds to zero", with([](PageImage& p) { p.ph = 0.004; }), "PDF 页面尺寸无效"},
  };
  // Three sentences are expected: one for an empty page list, one for any image field and one for
  // page size. 0.004 counts as a size fault because it rounds to 0.00.
  for (const auto& c : cases) {
    try {
      writePdf(c.pages, {});
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
}

// Full-size grey pages, the way the page sends them, through the outside tools.
TEST(PdfWriter, GreyPagesPassQpdfAndPoppler) {
  // At 1654 × 2339 pixels, each stored image stream carries 3,868,706 bytes across about 60 stored
  // blocks.
  const int w = 1654, h = 2339;
  const std::string path = testing::tempPath("grey.pdf");
  testing::writeFile(path, writePdf({greyPage(w, h), greyPage(w, h)}, {"下料作业单 OV-261213-001", "202612131148"}));

  const auto check = runTool("qpdf --check " + path);
  // qpdf exits with 3 when it finds only warnings, so both 0 and 3 are accepted. The text check
  // that follows still demands no syntax or stream errors.
  EXPECT_TRUE(check.rc == 0 || check.rc == 3) << check.out << check.err;
  EXPECT_NE(check.out.find("No syntax or stream encoding errors found"), std::string::npos) << check.out;

  // Objects 6 and 9 are the two images under the three-objects-per-page numbering.
  for (int image : {6, 9}) {
    // --filtered-stream-data prints the decoded stream, so the output must equal the grey pattern
    // byte for byte.
    const auto decoded = runTool("qpdf --show-object=" + std::to_string(image) + " --filtered-stream-data " + path);
    ASSERT_EQ(decoded.rc, 0) << decoded.err;
    EXPECT_EQ(decoded.out.size(), std::size_t(w) * h);
    const Bytes grey = greyPattern(w, h);
    EXPECT_TRUE(decoded.out == std::string(grey.begin(), grey.end())) << "image " << image << " decodes differently";
  }

  const auto info = runTool("pdfinfo " + path);
  ASSERT_EQ(info.rc, 0) << info.err;
  // pdfinfo pads its labels to a fixed column, which is why the expected strings contain runs of
  // spaces.
  EXPECT_NE(info.out.find("Pages:           2"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("595.28 x 841.89 pts (A4)"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Title:           下料作业单 OV-261213-001"), std::string::npos) << info.out;

  const auto images = runTool("pdfimages -list " + path);
  ASSERT_EQ(images.rc, 0) << images.err;
  // A pdfimages -list row gives page, image number, type, width, height, colour, components, bits
  // and encoding. "image" in the last column is how it lists Flate data.
  EXPECT_TRUE(std::regex_search(images.out, std::regex(R"(\n\s+1\s+0 image\s+1654\s+2339\s+gray\s+1\s+8\s+image)")))
      << images.out;
  EXPECT_TRUE(std::regex_search(images.out, std::regex(R"(\n\s+2\s+1 image\s+1654\s+2339\s+gray\s+1\s+8\s+image)")))
      << images.out;

  // Any output on stderr fails the test, so poppler's warnings count as well as its exit code.
  const auto render = runTool("pdftoppm -r 20 -gray " + path + " " + testing::tempPath("grey-render"));
  EXPECT_EQ(render.rc, 0);
  EXPECT_EQ(render.err, "");
}

// A colour JPEG page, the fallback where the platform cannot deflate; the
// JPEG itself comes from poppler, not from us.
TEST(PdfWriter, JpegPagePassesQpdfAndPoppler) {
  const std::string grey = testing::tempPath("for-jpeg.pdf"), jpegBase = testing::tempPath("page");
  testing::writeFile(grey, writePdf({greyPage(300, 400)}, {}));
  // Renders a grey page to JPEG at 36 dpi, so the embedded DCT data comes from poppler.
  ASSERT_EQ(runTool("pdftoppm -r 36 -jpeg -singlefile " + grey + " " + jpegBase).rc, 0);
  const std::string jpeg = testing::slurp(jpegBase + ".jpg");
  ASSERT_FALSE(jpeg.empty());
  // The size is read from the JPEG's own frame header, so the declared image size matches the
  // data.
  const auto [w, h] = jpegSize(jpeg);
  ASSERT_GT(w * h, 0);
  PageImage p{double(w), double(h), "DeviceRGB", "DCTDecode", Bytes(jpeg.begin(), jpeg.end())};

  const std::string path = testing::tempPath("jpeg.pdf");
  testing::writeFile(path, writePdf({p}, {}));
  const auto check = runTool("qpdf --check " + path);
  EXPECT_TRUE(check.rc == 0 || check.rc == 3) << check.out << check.err;
  const auto images = runTool("pdfimages -list " + path);
  // The "jpeg" encoding column shows that the DCT bytes were embedded as they are, declared as rgb
  // with 3 components.
  const std::string row = R"(\n\s+1\s+0 image\s+)" + std::to_string(w) + R"(\s+)" + std::to_string(h) + R"(\s+rgb\s+3\s+8\s+jpeg)";
  EXPECT_TRUE(std::regex_search(images.out, std::regex(row))) << images.out;
  const auto render = runTool("pdftoppm -r 20 " + path + " " + testing::tempPath("jpeg-render"));
  EXPECT_EQ(render.rc, 0);
  EXPECT_EQ(render.err, "");
}

}  // namespace
}  // namespace sm::documents
