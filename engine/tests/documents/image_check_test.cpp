// The page-image checks against zlib's own compressor and poppler's JPEGs:
// what our counting inflater says must be what zlib inflates.
#include "documents/image_check.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "pdf_tools.hpp"
#include "sheetmetal/documents/pdf_writer.hpp"

namespace sm::documents {
namespace {

// compressBound gives the worst-case output size for zlib's compress2 at this level. The buffer is
// then trimmed to the bytes actually written.
Bytes zlibOf(const Bytes& raw, int level) {
  uLongf size = compressBound(raw.size());
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, raw.data(), raw.size(), level), Z_OK);
  out.resize(size);
  return out;
}

// Runs of repeats and noise, so every block kind and long back references occur.
Bytes sample(std::mt19937& rng, std::size_t n) {
  Bytes b;
  while (b.size() < n) {
    // Each run is 1 to 300 bytes long. About a third of the runs are random noise and the rest
    // repeat one value, which gives both literal-heavy and match-heavy data.
    const std::size_t run = rng() % 300 + 1;
    const auto value = static_cast<std::uint8_t>(rng());
    const bool noise = rng() % 3 == 0;
    for (std::size_t i = 0; i < run && b.size() < n; ++i)
      b.push_back(noise ? static_cast<std::uint8_t>(rng()) : value);
  }
  return b;
}

TEST(ImageCheck, InflatedSizeAgreesWithZlib) {
  std::mt19937 rng(7);
  // The sizes sit on both sides of the 65535-byte stored-block limit and include one large input.
  // Level 0 writes stored blocks only, while levels 1, 6 and 9 use Huffman-coded blocks.
  for (std::size_t n : {1u, 2u, 100u, 65535u, 65536u, 300000u}) {
    const Bytes raw = sample(rng, n);
    for (int level : {0, 1, 6, 9}) {
      const Bytes z = zlibOf(raw, level);
      EXPECT_EQ(zlibInflatedSize(z, n), n) << n << " level " << level;
      // A limit one below the true size must give no answer, so the inflater has to stop at the
      // limit instead of reporting a larger count. For n = 1 the limit is 0.
      EXPECT_EQ(zlibInflatedSize(z, n - 1), std::nullopt) << "past the limit";
    }
  }
  const Bytes z = zlibOf(Bytes(5000, 9), 9);  // one long run: fixed codes, far references
  EXPECT_EQ(zlibInflatedSize(z, 5000), 5000u);
}

TEST(ImageCheck, BrokenStreamsHaveNoSize) {
  std::mt19937 rng(11);
  const Bytes raw = sample(rng, 20000), z = zlibOf(raw, 6);
  // Drops the 2-byte zlib header and the 4-byte Adler-32 trailer, which leaves bare deflate data
  // that must not be taken as a zlib stream.
  const Bytes rawDeflate(z.begin() + 2, z.end() - 4);  // "deflate-raw", no zlib frame
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"raw deflate", rawDeflate},
      {"cut short", Bytes(z.begin(), z.begin() + z.size() / 2)},
      {"no checksum", Bytes(z.begin(), z.end() - 4)},
      {"bad header check",
       [&] {
         Bytes b = z;
         // The first two header bytes, read as a big-endian number, must be a multiple of 31.
         // Flipping the low bit of the second byte breaks that check.
         b[1] ^= 1;
         return b;
       }()},
      {"preset dictionary",
       [&] {
         Bytes b = z;
         // 0x78BB is 30907 = 31 × 997, so the header check still passes, but 0xBB sets the
         // preset-dictionary bit (0x20). This case therefore isolates refusal of a dictionary. The
         // "not deflate" case below starts with the gzip magic bytes 1F 8B instead of a zlib
         // header.
         b[1] = 0xBB;
         return b;
       }()},
      {"not deflate", Bytes{0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0}},
      {"empty", {}},
  };
  // A 1 MiB limit is far above every input here, so only the form of each stream decides the
  // result.
  for (const auto& c : cases) EXPECT_EQ(zlibInflatedSize(c.data, 1 << 20), std::nullopt) << c.what;
}

TEST(ImageCheck, PdfWriterRefusesDataThatIsNotTheDeclaredImage) {
  const Bytes grey(12, 128);
  // Turns the writer's outcome into one string, either the exception text or "(accepted)", so that
  // each case is a single comparison.
  const auto refusal = [](PageImage p) -> std::string {
    try {
      writePdf({p}, {});
      return "(accepted)";
    } catch (const std::runtime_error& e) {
      return e.what();
    }
  };
  const std::string BAD = "PDF 页面图像无效";
  // Twelve grey bytes are exactly 4 × 3 pixels with one component each, so this page matches what
  // it declares.
  EXPECT_EQ(refusal({4, 3, "DeviceGray", "FlateDecode", zlibOf(grey, 6)}), "(accepted)");
  EXPECT_EQ(refusal({3, 3, "DeviceGray", "FlateDecode", zlibOf(grey, 6)}), BAD);  // too many bytes
  EXPECT_EQ(refusal({4, 3, "DeviceRGB", "FlateDecode", zlibOf(grey, 6)}), BAD);   // too few for colour
  EXPECT_EQ(refusal({4, 3, "DeviceGray", "DCTDecode", zlibOf(grey, 6)}), BAD);    // not a JPEG
  // A start-of-image marker followed directly by end-of-image: the data looks like a JPEG but
  // holds no frame.
  EXPECT_EQ(refusal({4, 3, "DeviceGray", "DCTDecode", Bytes{0xFF, 0xD8, 0xFF, 0xD9}}), BAD);
  // Declares 70000 × 1 grey pixels, while the stream inflates to only 12 bytes.
  EXPECT_EQ(refusal({70000, 1, "DeviceGray", "FlateDecode", zlibOf(grey, 6)}), BAD);
}

// A real JPEG (poppler's) matches only its own size and component count.
TEST(ImageCheck, JpegFrameMustMatch) {
  const std::string pdf = testing::tempPath("jpeg-source.pdf"), base = testing::tempPath("jpeg-source");
  const Bytes grey(60 * 80, 200);
  // Writes a grey PDF and lets poppler's pdftoppm render it to JPEG at 10 dpi. The JPEG under test
  // therefore comes from an outside encoder.
  testing::writeFile(pdf, writePdf({PageImage{60, 80, "DeviceGray", "FlateDecode", zlibOf(grey, 6)}}, {}));
  ASSERT_EQ(testing::runTool("pdftoppm -r 10 -jpeg -singlefile " + pdf + " " + base).rc, 0);
  const std::string text = testing::slurp(base + ".jpg");
  const Bytes jpeg(text.begin(), text.end());
  ASSERT_GT(jpeg.size(), 100u);
  int w = 0, h = 0;
  // The rendered pixel size is not known in advance, so the loops search widths and heights below
  // 200 with three components and stop at the first match. The checks below then vary one property
  // at a time.
  for (int cw = 1; cw < 200 && !w; ++cw)
    for (int ch = 1; ch < 200 && !w; ++ch)
      if (jpegMatches(jpeg, cw, ch, 3)) w = cw, h = ch;
  ASSERT_GT(w, 0) << "no size matched";
  EXPECT_FALSE(jpegMatches(jpeg, w, h, 1));
  EXPECT_FALSE(jpegMatches(jpeg, w + 1, h, 3));
  EXPECT_FALSE(jpegMatches(Bytes(jpeg.begin(), jpeg.end() - 2), w, h, 3));  // no end of image
  // Start-of-image, a start-of-scan segment of length 2, then end-of-image, with no start-of-frame
  // marker anywhere.
  Bytes noFrame{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9};
  EXPECT_FALSE(jpegMatches(noFrame, w, h, 3));
}

}  // namespace
}  // namespace sm::documents
