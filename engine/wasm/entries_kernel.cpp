// Kernel entry points for tests and benchmarks (the page asks for whole
// component runs instead): each takes a kernel function's inputs as JSON
// and answers its record without the callables.
#include <cmath>
#include <stdexcept>
#include <string>

#include "entries.hpp"
#include "kernel_args.hpp"
#include "sheetmetal/kernel/sq2r.hpp"

namespace sm::api {
namespace {

using namespace sm::kernel;

Json sq2rModel(const Json& a) {
  return finiteResult(calcSq2r({number(a, "L"), number(a, "W"), number(a, "H"), number(a, "C"), integer(a, "n", 20)}));
}

Json sq2rOffModel(const Json& a) {
  return finiteResult(calcSq2rOff({number(a, "L"), number(a, "W"), number(a, "H"), number(a, "C"), number(a, "e")}));
}

SqPiecesInput sqPiecesInput(const Json& a) {
  SqPiecesInput in;
  in.x0 = number(a, "x0");
  in.x1 = number(a, "x1");
  in.W = number(a, "W");
  in.H = number(a, "H");
  in.r = number(a, "r");
  in.n = integer(a, "n", 20);
  in.parts = integer(a, "parts", 1);
  in.aSq = number(a, "aSq", 0);
  in.aRd = number(a, "aRd", 0);
  in.lap = number(a, "lap", 0);
  if (a.contains("mark") && a["mark"].is_object()) in.mark = SqMark{number(a["mark"], "d"), number(a["mark"], "ang")};
  if (in.n <= 0 || in.n % 4 != 0) throw std::runtime_error("分段数必须是 4 的倍数");
  if (in.parts != 1 && in.parts != 2 && in.parts != 4 && in.parts != 8) throw std::runtime_error("分片数必须是 1、2、4 或 8");
  return in;
}

Json sqPiecesEntry(const Json& a) { return finiteResult(sqPieces(sqPiecesInput(a))); }

Json sqFlatEntry(const Json& a) { return finiteResult(sqPieceFlatGeometry(sqPieces(sqPiecesInput(a)))); }

}  // namespace

void addKernelEntries(EntryTable& t) {
  t["kernel.calcSq2r"] = sq2rModel;
  t["kernel.calcSq2rOff"] = sq2rOffModel;
  t["kernel.sqPieces"] = sqPiecesEntry;
  t["kernel.sqPieceFlatGeometry"] = sqFlatEntry;
}

}  // namespace sm::api
