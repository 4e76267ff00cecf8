// parseDxfR12 on the generated drawings named in SM_DXF_BENCH_FILES (colon
// separated; engine/bench/dxf-read-bench.js writes them and sets it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "sheetmetal/sheet/dxf_reader.hpp"

namespace {

std::string slurp(const std::string& path) {
  // A file that cannot be opened gives empty text rather than an error.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void readDxf(benchmark::State& state, const std::string& path) {
  const std::string text = slurp(path);
  size_t entities = 0;
  for (auto _ : state) {
    const auto doc = sm::sheet::parseDxfR12(text);
    entities = doc.entities.size();
    benchmark::DoNotOptimize(entities);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  // Reports the entity count of the last parse.
  state.counters["entities"] = static_cast<double>(entities);
}

// Runs during static initialisation, before the benchmark main, and registers one benchmark per
// non-empty path. "/tmp/big.dxf" is named "DxfRead/big.dxf", and a path with no '/' keeps its
// whole name because npos + 1 wraps to 0. An unset variable registers nothing.
const int registered = [] {
  const char* files = std::getenv("SM_DXF_BENCH_FILES");
  std::stringstream list(files ? files : "");
  for (std::string path; std::getline(list, path, ':');)
    if (!path.empty())
      benchmark::RegisterBenchmark(("DxfRead/" + path.substr(path.find_last_of('/') + 1)).c_str(), readDxf,
                                   path)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(2);
  return 0;
}();

}  // namespace
