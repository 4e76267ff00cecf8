// A keystroke's refresh natively, as the page asks for it through the
// boundary: `run` for its views, then every shown figure. Each round's values
// are new, so no run is reused across keystrokes. Read against the 2 ms
// budget at defaults and 16 ms at the largest counts (refresh-wasm-bench.js
// prints the ratios for the WebAssembly build).
#include <benchmark/benchmark.h>

#include <string>

#include "entries.hpp"

namespace {

void keystroke(const std::string& k, const std::string& vals, long stroke) {
  const std::string request = "{\"k\":\"" + k + "\",\"vals\":{" + vals + (vals.empty() ? "" : ",") +
                              "\"_stroke\":\"" + std::to_string(stroke) + "\"}}";
  std::string run = sm::api::callEntry("run", "{\"view\":true," + request.substr(1));
  benchmark::DoNotOptimize(run);
  std::string fig =
      sm::api::callEntry("figure", "{\"which\":1,\"tau\":0,\"segNumbers\":true,\"request\":" + request + "}");
  benchmark::DoNotOptimize(fig);
  if (run.find("\"fig2\":\"\"") == std::string::npos && run.find("\"fig2\":") != std::string::npos) {
    std::string fig2 = sm::api::callEntry(
        "figure", "{\"which\":2,\"tau\":0,\"segNumbers\":true,\"request\":" + request + "}");
    benchmark::DoNotOptimize(fig2);
  }
}

void BM_Keystroke(benchmark::State& state, const std::string& k, const std::string& vals) {
  long stroke = 0;
  for (auto _ : state) keystroke(k, vals, stroke++);
}

BENCHMARK_CAPTURE(BM_Keystroke, t1, std::string("t1"), std::string())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, t2, std::string("t2"), std::string())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, r1, std::string("r1"), std::string())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, s1, std::string("s1"), std::string())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, s2, std::string("s2"), std::string())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, r7_200, std::string("r7"), std::string("\"r7_s\":\"200\""))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, e1_500_whole, std::string("e1"),
                  std::string("\"e1_12_P\":\"500\",\"e1_view\":\"整套\""))
    ->Unit(benchmark::kMillisecond);

}  // namespace
