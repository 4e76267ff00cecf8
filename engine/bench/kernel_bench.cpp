// Kernel developments that run on every redraw of a component page: each
// must stay well inside one animation frame (16 ms).
#include <benchmark/benchmark.h>

#include <cmath>

#include "sheetmetal/kernel/reducer.hpp"
#include "sheetmetal/kernel/sq2r.hpp"
#include "sheetmetal/kernel/tee.hpp"

namespace {

using namespace sm::kernel;

void BM_SqPieces8At36(benchmark::State& state) {
  SqPiecesInput in;
  in.x0 = -300;
  in.x1 = 300;
  in.W = 450;
  in.H = 280;
  in.r = 160;
  in.n = 36;
  in.parts = 8;
  in.aSq = 1;
  in.aRd = 1;
  in.lap = 1;
  in.mark = SqMark{0.9, 10};
  for (auto _ : state) {
    SqDevelopment dev = sqPieces(in);
    SqFlatGeometry flat = sqPieceFlatGeometry(dev);
    benchmark::DoNotOptimize(flat.cutGeo.data());
  }
}
BENCHMARK(BM_SqPieces8At36)->Unit(benchmark::kMillisecond);

// Model, piece, outline and the rolled cut edge at every outline sample.
void BM_TeePieceFull(benchmark::State& state) {
  for (auto _ : state) {
    const TeeModel model = calcTee({450, 200, 24, 20.0});
    const TeePiece piece = teePiece(model, {200, 80, 4});
    const TeePieceFlat flat = teePieceFlatGeometry(piece, 24);
    const TeeSurf surf = teeSurf("ecc", model, piece);
    double z = 0;
    for (double x : flat.xs) z += surf.pt(2 * PI * x / piece.C, piece.ht(x))[2];
    benchmark::DoNotOptimize(z);
  }
}
BENCHMARK(BM_TeePieceFull)->Unit(benchmark::kMillisecond);

void BM_ReducerPieces4(benchmark::State& state) {
  for (auto _ : state) {
    const ReducerModel model = calcReducer({300, 180, 60, 3, 16});
    auto pieces = reducerPieces(model, {1.5, 1, 3}, 4);
    benchmark::DoNotOptimize(pieces.data());
  }
}
BENCHMARK(BM_ReducerPieces4)->Unit(benchmark::kMillisecond);

}  // namespace
