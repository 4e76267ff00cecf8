// Number text per call: what every figure, drawing and program pays per
// coordinate. Prints the time per call and its ratio to the 0.5 µs target
// ("ratio_to_target" below 1 is within it).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sheetmetal/number_text.hpp"

namespace {

constexpr double TARGET_SECONDS_PER_CALL = 0.5e-6;

// Coordinates as drawings hold them: millimetres with a few places.
std::vector<double> millimetreValues() {
  std::mt19937_64 next(26);
  std::vector<double> out(4096);
  for (double& x : out) x = static_cast<double>(static_cast<int64_t>(next() % 4000000) - 2000000) / 997.0;
  return out;
}

void reportRatio(benchmark::State& state) {
  // A rate counter divides by the elapsed time; inverted it is time per call
  // over the target.
  state.counters["ratio_to_target"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * TARGET_SECONDS_PER_CALL,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename Write>
void writeEach(benchmark::State& state, Write write) {
  const auto values = millimetreValues();
  size_t i = 0;
  for (auto _ : state) {
    std::string text = write(values[i++ & 4095]);
    benchmark::DoNotOptimize(text);
  }
  reportRatio(state);
}

void BM_ToFixed(benchmark::State& state) {
  const int digits = static_cast<int>(state.range(0));
  writeEach(state, [digits](double x) { return sm::toFixed(x, digits); });
}
BENCHMARK(BM_ToFixed)->Arg(1)->Arg(3)->Arg(6);

void BM_NumberText(benchmark::State& state) {
  writeEach(state, [](double x) { return sm::numberText(x); });
}
BENCHMARK(BM_NumberText);

}  // namespace
