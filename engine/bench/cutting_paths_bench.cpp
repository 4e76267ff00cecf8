// orderedPaths over shuffled loose LINEs (as CAD exports write contours):
// the endpoint join must stay near-linear. Compare the times per line of
// the sizes (Google Benchmark prints them; a ratio near 1 per doubling).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "sheetmetal/sheet/cutting_paths.hpp"

namespace {

using namespace sm::sheet;

SheetEntity lineOf(Point a, Point b) {
  SheetEntity e;
  e.type = "LINE";
  e.layer = "CUT";
  e.points = {a, b};
  return e;
}

// Staircase chains of four lines with branch-free ends, shuffled and half reversed.
PartLayout shuffledLines(int count) {
  std::mt19937 rng(42);
  std::vector<SheetEntity> lines;
  for (int i = 0; lines.size() < static_cast<size_t>(count); ++i) {
    const double x = (i % 100) * 20.0, y = (i / 100) * 20.0;
    const Point pts[] = {{x, y}, {x + 5, y}, {x + 5, y + 5}, {x + 10, y + 5}, {x + 10, y + 10}};
    for (int k = 0; k < 4 && lines.size() < static_cast<size_t>(count); ++k)
      lines.push_back(rng() % 2 ? lineOf(pts[k], pts[k + 1]) : lineOf(pts[k + 1], pts[k]));
  }
  std::shuffle(lines.begin(), lines.end(), rng);
  PartLayout layout;
  layout.placed = [lines] { return std::vector<PlacedPart>{PlacedPart{"p", lines, std::nullopt, nullptr}}; };
  return layout;
}

void BM_OrderedPathsShuffledLines(benchmark::State& state) {
  const PartLayout layout = shuffledLines(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(orderedPaths(layout));
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OrderedPathsShuffledLines)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
