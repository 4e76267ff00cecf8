// Device output of a full sheet: machine paths (kerf 1.5) and the program
// for 200 parts, and one playback frame (legAt) on a 20,000-segment run.
// Google Benchmark prints the times; legAt is read against a 16 ms frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "sheetmetal/machine/machine_paths.hpp"
#include "sheetmetal/machine/postprocessors.hpp"
#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/machine/trial_run.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"

namespace {

using namespace sm;

// 200 plates of 60 × 40 mm, each with a round hole, 80 mm apart.
nesting::NestingLayout sheetOfParts() {
  nesting::NestingLayout layout(sheet::Stock{1700, 1700});
  for (int i = 0; i < 200; ++i) {
    const double x = 10 + (i % 20) * 80.0, y = 10 + (i / 20) * 80.0;
    sheet::SheetEntity plate{"POLYLINE", "CUT", {{x, y}, {x + 60, y}, {x + 60, y + 40}, {x, y + 40}}};
    plate.closed = true;
    sheet::SheetEntity hole{"CIRCLE", "CUT", {{x + 30, y + 20}}};
    hole.x = x + 30, hole.y = y + 20, hole.r = 8;
    layout.addEntities({plate, hole}, "p" + std::to_string(i));
  }
  return layout;
}

void BM_MachinePathsAndProgram(benchmark::State& state) {
  const nesting::NestingLayout layout = sheetOfParts();
  const machine::Json config = {{"kerf", 1.5}, {"startCorner", "bottom-left"}};
  for (auto _ : state) {
    const auto paths = machine::machinePaths(layout, config);
    const sheet::Bounds b = machine::pathBounds(paths);
    const std::string text = machine::program(
        paths, {{"stock", {{"minX", b.minX}, {"minY", b.minY}, {"maxX", b.maxX}, {"maxY", b.maxY}}}});
    benchmark::DoNotOptimize(text.size());
  }
}
BENCHMARK(BM_MachinePathsAndProgram)->Unit(benchmark::kMillisecond);

// A nested project file named by MACHINE_BENCH_PROJECT (machine-wasm-bench.js
// makes the 200-part duct set), kerf 0.2 with open cuts on their centre line.
void BM_MachinePathsOfAProject(benchmark::State& state) {
  const char* file = std::getenv("MACHINE_BENCH_PROJECT");
  if (!file) {
    state.SkipWithError("MACHINE_BENCH_PROJECT names no project file");
    return;
  }
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const nesting::NestingLayout layout = nesting::deserializeProject(text);
  const machine::Json config = {
      {"kerf", 0.2}, {"openPathPolicy", "centerline"}, {"startCorner", "bottom-left"}};
  for (auto _ : state) benchmark::DoNotOptimize(machine::machinePaths(layout, config).size());
}
BENCHMARK(BM_MachinePathsOfAProject)->Unit(benchmark::kMillisecond);

void BM_LegAtOnALongRun(benchmark::State& state) {
  machine::TrialRequest r;
  for (int p = 0; p < 100; ++p) {
    sheet::CutPath path;
    path.layer = "CUT";
    for (int i = 0; i < 200; ++i) {
      const double a0 = i * 2 * M_PI / 200, a1 = (i + 1) * 2 * M_PI / 200;
      path.segments.push_back({{p * 10 + 4 * std::cos(a0), 4 * std::sin(a0)},
                               {p * 10 + 4 * std::cos(a1), 4 * std::sin(a1)},
                               std::nullopt,
                               false});
    }
    r.paths.push_back(path);
  }
  r.stock = {{"minX", -5}, {"minY", -5}, {"maxX", 1000}, {"maxY", 5}};
  const machine::TrialRun run = machine::buildRun(r);
  double t = 0;
  for (auto _ : state) {
    t = std::fmod(t + 0.37, run.total);
    benchmark::DoNotOptimize(machine::legAt(run, t).at.x);
  }
}
BENCHMARK(BM_LegAtOnALongRun)->Unit(benchmark::kMicrosecond);

}  // namespace
