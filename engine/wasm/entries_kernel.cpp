// Kernel entry points for tests and benchmarks (the page asks for whole
// component runs instead): each takes a kernel function's inputs as JSON
// and answers its record without the callables.
#include <cmath>
#include <stdexcept>
#include <string>

#include "entries.hpp"
#include "kernel_args.hpp"
#include "sheetmetal/kernel/sq2r.hpp"
#include "sheetmetal/kernel/tee.hpp"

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

std::optional<double> optionalNumber(const Json& a, const char* key) {
  if (!a.contains(key) || a[key].is_null()) return std::nullopt;
  return number(a, key);
}

TeeModel teeModel(const std::string& kind, const Json& a) {
  if (kind == "uni")
    return calcTeeUni({number(a, "Cm"), number(a, "Cb"), number(a, "spine"), number(a, "crotch"), number(a, "d")});
  if (kind == "miter") return calcMiter({number(a, "C"), number(a, "H")});
  const int n = integer(a, "n", 12);
  if (n <= 0 || n % 4 != 0) throw std::runtime_error("分段数必须是 4 的倍数");
  return calcTee({number(a, "Cm"), number(a, "Cb"), n, optionalNumber(a, "e")});
}

Json teeModelEntry(const Json& a) { return finiteResult(teeModel(a.value("kind", "con"), a.at("model"))); }

// The whole tee piece as a page draws it: model, piece, outline and the
// rolled cut edge (the callables evaluated at the outline's samples).
Json teePieceEntry(const Json& a) {
  const std::string kind = a.value("kind", "con");
  const TeeModel model = teeModel(kind, a.at("model"));
  const Json& pa = a.at("piece");
  const TeePieceInput pin{number(pa, "C"), number(pa, "L"), number(pa, "lap", 0)};
  const TeePiece piece = kind == "miter" ? miterPiece(model, pin) : teePiece(model, pin);
  const TeePieceFlat flat = teePieceFlatGeometry(piece, static_cast<int>(model.seq.size()) - 1);
  Json rolled = Json::array();
  if (kind != "miter") {
    const TeeSurf surf = teeSurf(kind, model, piece);
    for (double x : flat.xs) rolled.push_back(surf.pt(2 * PI * x / piece.C, piece.ht(x)));
  }
  Json out{{"model", model}, {"piece", piece}, {"flat", flat}, {"rolled", rolled}};
  requireFinite(out);
  return out;
}

Json miterPlaneEntry(const Json& a) {
  const MiterPlane plane = miterPlane({number(a, "C"), number(a, "H"), optionalNumber(a, "margin")});
  return finiteResult(Json{{"plane", plane}, {"flat", miterPlaneFlatGeometry(plane)}});
}

}  // namespace

void addKernelEntries(EntryTable& t) {
  t["kernel.calcSq2r"] = sq2rModel;
  t["kernel.calcSq2rOff"] = sq2rOffModel;
  t["kernel.sqPieces"] = sqPiecesEntry;
  t["kernel.sqPieceFlatGeometry"] = sqFlatEntry;
  t["kernel.teeModel"] = teeModelEntry;
  t["kernel.teePiece"] = teePieceEntry;
  t["kernel.miterPlane"] = miterPlaneEntry;
}

}  // namespace sm::api
