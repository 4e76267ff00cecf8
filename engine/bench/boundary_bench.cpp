// The boundary round trip: a typical record list as JSON text in and out.
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "entries.hpp"

namespace {

// Builds {"records":[{"l":"cut","c":true,"p":[[x,y],…]},…]}, with point i of record r at (10r +
// 0.37i, 1.13i − r).
std::string recordListJson(int records, int points) {
  nlohmann::json list = nlohmann::json::array();
  for (int r = 0; r < records; ++r) {
    nlohmann::json pts = nlohmann::json::array();
    for (int i = 0; i < points; ++i) pts.push_back({r * 10.0 + i * 0.37, i * 1.13 - r});
    list.push_back({{"l", "cut"}, {"c", true}, {"p", pts}});
  }
  return nlohmann::json{{"records", list}}.dump();
}

void BM_BoundaryRoundTrip(benchmark::State& state) {
  const std::string args = recordListJson(8, 200);
  for (auto _ : state) {
    std::string answer = sm::api::callEntry("ping", args);
    benchmark::DoNotOptimize(answer);
  }
  // Counts the request bytes twice per iteration: once going in, and once for an answer taken as
  // the same size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(args.size()) * 2);
}
BENCHMARK(BM_BoundaryRoundTrip);

}  // namespace
