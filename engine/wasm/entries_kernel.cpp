// Kernel entry points for tests and benchmarks (the page asks for whole
// component runs instead): each takes a kernel function's inputs as JSON
// and answers its record without the callables.
#include <cmath>
#include <stdexcept>
#include <string>

#include "entries.hpp"
#include "json_args.hpp"
#include "sheetmetal/kernel/reducer.hpp"
#include "sheetmetal/kernel/reducer_json.hpp"
#include "sheetmetal/kernel/sq2r.hpp"
#include "sheetmetal/kernel/sq2r_json.hpp"
#include "sheetmetal/kernel/tee.hpp"
#include "sheetmetal/kernel/tee_json.hpp"

namespace sm::api {
namespace {

using namespace sm::kernel;

// The same limits as the component pages.
constexpr int MAX_SQ2R_DIVISIONS = 360;
constexpr int MAX_TEE_PARTS = 400;

Json sq2rModel(const Json& a) {
  return finiteAnswer(
      calcSq2r({argNumber(a, "L"), argNumber(a, "W"), argNumber(a, "H"), argNumber(a, "C"), argCount(a, "n", 20)}));
}

Json sq2rOffModel(const Json& a) {
  return finiteAnswer(
      calcSq2rOff({argNumber(a, "L"), argNumber(a, "W"), argNumber(a, "H"), argNumber(a, "C"), argNumber(a, "e")}));
}

SqPiecesInput sqPiecesInput(const Json& a) {
  SqPiecesInput in;
  in.x0 = argNumber(a, "x0");
  in.x1 = argNumber(a, "x1");
  in.W = argNumber(a, "W");
  in.H = argNumber(a, "H");
  in.r = argNumber(a, "r");
  in.n = argCount(a, "n", 20);
  in.parts = argCount(a, "parts", 1);
  in.aSq = argNumber(a, "aSq", 0);
  in.aRd = argNumber(a, "aRd", 0);
  in.lap = argNumber(a, "lap", 0);
  if (a.contains("mark") && a["mark"].is_object())
    in.mark = SqMark{argNumber(a["mark"], "d"), argNumber(a["mark"], "ang")};
  // The outline work grows with the square of the circle points: a count far
  // beyond the pages' own limit would hold the engine for hours.
  if (in.n < 4 || in.n > MAX_SQ2R_DIVISIONS || in.n % 4 != 0)
    throw RequestError("分段数必须是 4 到 360 之间 4 的倍数");
  if (in.parts != 1 && in.parts != 2 && in.parts != 4 && in.parts != 8)
    throw RequestError("分片数必须是 1、2、4 或 8");
  return in;
}

Json sqPiecesEntry(const Json& a) { return finiteAnswer(sqPieces(sqPiecesInput(a))); }

Json sqFlatEntry(const Json& a) { return finiteAnswer(sqPieceFlatGeometry(sqPieces(sqPiecesInput(a)))); }

TeeModel teeModel(const std::string& kind, const Json& a) {
  if (kind == "uni")
    return calcTeeUni(
        {argNumber(a, "Cm"), argNumber(a, "Cb"), argNumber(a, "spine"), argNumber(a, "crotch"), argNumber(a, "d")});
  if (kind == "miter") return calcMiter({argNumber(a, "C"), argNumber(a, "H")});
  // The kind also picks the rolled-view map: the model must be of that kind.
  if (kind != "con" && kind != "ecc") throw RequestError("未知的三通类型：" + kind);
  const int n = argCount(a, "n", 12);
  if (n < 4 || n > MAX_TEE_PARTS || n % 4 != 0) throw RequestError("分段数必须是 4 到 400 之间 4 的倍数");
  const std::optional<double> e = kind == "ecc" ? std::optional<double>(argNumber(a, "e")) : std::nullopt;
  return calcTee({argNumber(a, "Cm"), argNumber(a, "Cb"), n, e});
}

Json teeModelEntry(const Json& a) { return finiteAnswer(teeModel(a.value("kind", "con"), a.at("model"))); }

// The whole tee piece as a page draws it: model, piece, outline and the
// rolled cut edge (the callables evaluated at the outline's samples).
struct FullTeePiece {
  TeeModel model;
  TeePiece piece;
  TeePieceFlat flat;
  std::vector<Pt3> rolled;
};

FullTeePiece fullTeePiece(const Json& a) {
  const std::string kind = a.value("kind", "con");
  FullTeePiece t;
  t.model = teeModel(kind, a.at("model"));
  const Json& pa = a.at("piece");
  const TeePieceInput pin{argNumber(pa, "C"), argNumber(pa, "L"), argNumber(pa, "lap", 0)};
  t.piece = kind == "miter" ? miterPiece(t.model, pin) : teePiece(t.model, pin);
  t.flat = teePieceFlatGeometry(t.piece, static_cast<int>(t.model.seq.size()) - 1);
  if (kind != "miter") {
    const TeeSurf surf = teeSurf(kind, t.model, t.piece);
    for (double x : t.flat.xs) t.rolled.push_back(surf.pt(2 * PI * x / t.piece.C, t.piece.ht(x)));
  }
  return t;
}

Json teePieceEntry(const Json& a) {
  const FullTeePiece t = fullTeePiece(a);
  return finiteAnswer(Json{{"model", t.model}, {"piece", t.piece}, {"flat", t.flat}, {"rolled", t.rolled}});
}

// Runs a kernel computation `reps` times inside the engine, for timing the
// kernel apart from the JSON of its answer.
Json repeatEntry(const Json& a) {
  const std::string what = a.at("what").get<std::string>();
  const int reps = argCount(a, "reps", 1);
  const Json& args = a.at("args");
  double checksum = 0;
  for (int i = 0; i < reps; ++i) {
    if (what == "sqPieces") {
      const SqDevelopment dev = sqPieces(sqPiecesInput(args));
      checksum += static_cast<double>(dev.pieces.back().outline.size());
    } else if (what == "teePiece") {
      checksum += fullTeePiece(args).rolled.back()[2];
    } else {
      throw RequestError("未知的计时对象：" + what);
    }
  }
  return Json{{"reps", reps}, {"checksum", checksum}};
}

Json miterPlaneEntry(const Json& a) {
  const MiterPlane plane = miterPlane({argNumber(a, "C"), argNumber(a, "H"), argMaybe(a, "margin")});
  return finiteAnswer(Json{{"plane", plane}, {"flat", miterPlaneFlatGeometry(plane)}});
}

Allowances allowances(const Json& a) {
  if (!a.contains("allow") || !a["allow"].is_object()) return {};
  const Json& w = a["allow"];
  return {argNumber(w, "ab", 0), argNumber(w, "as", 0), argNumber(w, "lap", 0)};
}

int pieceCount(const Json& a) {
  const int count = argCount(a, "count", 1);
  if (count < 1 || count > 24) throw RequestError("分片数必须在 1 到 24 之间");
  return count;
}

// Every outline sample looks its radii up in the station table, so the
// work grows with the square of the stations: one per degree is plenty.
constexpr int MAX_REDUCER_STATIONS = 360;

Json reducerEntry(const Json& a) {
  const int n = argCount(a, "n", 12);
  if (n < 1 || n > MAX_REDUCER_STATIONS) throw RequestError("分段数无效");
  const ReducerModel model =
      calcReducer({argNumber(a, "Cb"), argNumber(a, "Cs"), argNumber(a, "h"), argNumber(a, "e", 0), n});
  return finiteAnswer(Json{{"model", model},
                           {"pieces", reducerPieces(model, allowances(a), pieceCount(a))},
                           {"shape", reducerShape(model)}});
}

Json triEntry(const Json& a) {
  const TriModel model = calcTri({argNumber(a, "h"), argNumber(a, "Cb"), argNumber(a, "Cs"), argNumber(a, "e", 0)});
  const int count = pieceCount(a);
  if (24 % count != 0) throw RequestError("分片数必须能整除 24");
  return finiteAnswer(Json{{"model", model}, {"pieces", triFlatPieces(model, allowances(a), count)}});
}

Json coneEntry(const Json& a) {
  const ConeModel model = calcCone(
      {argNumber(a, "Cb"), argNumber(a, "Cs"), argNumber(a, "L"), argCount(a, "parts", 1), argNumber(a, "cut", 0)});
  return finiteAnswer(
      Json{{"model", model}, {"pieces", coneFlatPieces(model, allowances(a), pieceCount(a))}});
}

Json bandsEntry(const Json& a) {
  const BandInput in{argNumber(a, "Cb"), argNumber(a, "Cs"), argNumber(a, "L"), argNumbers(a, "cs"),
                     argCount(a, "n", 1)};
  const BandModel model = calcBands(in);
  Json pieces = Json::array();
  for (const auto& row : model.rows) pieces.push_back(bandFlatPiece(row, allowances(a)));
  return finiteAnswer(Json{{"model", model}, {"pieces", pieces}});
}

Json capEntry(const Json& a) {
  const CapModel model = calcCap({argNumber(a, "C"), argNumber(a, "rise"), argNumber(a, "cap", 0),
                                  argCount(a, "gores", 3), argCount(a, "segs", 1)});
  Json petals = Json::array();
  for (const auto& ring : model.rings) {
    const auto petal = capFlatPiece(ring, allowances(a));
    petals.push_back(petal ? Json(*petal) : Json(nullptr));
  }
  return finiteAnswer(Json{{"model", model}, {"petals", petals}});
}

}  // namespace

void addKernelEntries(EntryTable& t) {
  t["kernel.calcSq2r"] = sq2rModel;
  t["kernel.calcSq2rOff"] = sq2rOffModel;
  t["kernel.sqPieces"] = sqPiecesEntry;
  t["kernel.sqPieceFlatGeometry"] = sqFlatEntry;
  t["kernel.teeModel"] = teeModelEntry;
  t["kernel.teePiece"] = teePieceEntry;
  t["kernel.repeat"] = repeatEntry;
  t["kernel.miterPlane"] = miterPlaneEntry;
  t["kernel.reducer"] = reducerEntry;
  t["kernel.tri"] = triEntry;
  t["kernel.cone"] = coneEntry;
  t["kernel.bands"] = bandsEntry;
  t["kernel.cap"] = capEntry;
}

}  // namespace sm::api
