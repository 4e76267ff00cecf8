// The PDF writer for a three-page work sheet, directly and through the
// boundary (base64 both ways), with page images the size a deflated grey A4
// page at 200 dpi usually has.
#include <string>

#include <benchmark/benchmark.h>

#include "entries.hpp"
#include "sheetmetal/documents/base64.hpp"
#include "sheetmetal/documents/pdf_writer.hpp"

namespace {

using sm::documents::Bytes;
using sm::documents::PageImage;

// 180 × 1024 = 184,320 bytes per page.
constexpr std::size_t DEFLATED_PAGE_BYTES = 180 * 1024;

PageImage typicalPage() {
  Bytes data(DEFLATED_PAGE_BYTES);
  // Bits 24–31 of i times a fixed odd multiplier give bytes that vary along the page without a
  // random generator, so every run writes the same data.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
  // 1654 × 2339 pixels is A4 at 200 dpi: 210 / 25.4 × 200 ≈ 1654 and 297 / 25.4 × 200 ≈ 2339.
  return PageImage{1654, 2339, "DeviceGray", "FlateDecode", data, std::nullopt, std::nullopt};
}

void BM_PdfWriterThreePages(benchmark::State& state) {
  const std::vector<PageImage> pages(3, typicalPage());
  for (auto _ : state) {
    Bytes pdf = sm::documents::writePdf(pages, {"天圆地方 下料作业单 OV-261213-001", "202612131148"});
    benchmark::DoNotOptimize(pdf);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 3 * DEFLATED_PAGE_BYTES);
}
BENCHMARK(BM_PdfWriterThreePages);

void BM_PdfEntryThreePages(benchmark::State& state) {
  // Encoded once, outside the timed loop; all three pages share the same text.
  const std::string data = sm::documents::base64Encode(typicalPage().data);
  nlohmann::json pages = nlohmann::json::array();
  for (int i = 0; i < 3; ++i)
    pages.push_back({{"w", 1654}, {"h", 2339}, {"cs", "DeviceGray"}, {"filter", "FlateDecode"}, {"data", data}});
  const std::string args = nlohmann::json{{"pages", pages}, {"meta", {{"title", "作业单"}}}}.dump();
  for (auto _ : state) {
    std::string answer = sm::api::callEntry("documents.pdf", args);
    benchmark::DoNotOptimize(answer);
  }
  // Counted like the direct writer, 3 × 184,320 bytes per iteration, so the two rates compare.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 3 * DEFLATED_PAGE_BYTES);
}
BENCHMARK(BM_PdfEntryThreePages);

}  // namespace
