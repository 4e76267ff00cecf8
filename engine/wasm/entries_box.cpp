// Box-family kernel entry points (valve and flange boxes, plates, triangles,
// box sheets, lug boxes). They serve the tests that check the WebAssembly
// build against the native one; the page reaches these pieces through runs.
#include <cmath>
#include <stdexcept>
#include <string>

#include "entries.hpp"
#include "json_args.hpp"
#include "sheetmetal/kernel/box.hpp"
#include "sheetmetal/kernel/box_json.hpp"
#include "sheetmetal/kernel/lugbox.hpp"
#include "sheetmetal/kernel/lugbox_json.hpp"
#include "sheetmetal/kernel/plate.hpp"
#include "sheetmetal/kernel/plate_json.hpp"

namespace sm::api {
namespace {

using namespace sm::kernel;

// Arc steps and sectors below one would divide by zero or read an arc
// backwards; a negative point index names no point.
int argCountAtLeast(const Json& args, const char* key, int fallback, int lo) {
  // The fallback passes through the same check, so each default used in this file (40, 24, 16, 2,
  // 0) already meets its bound; for example, an absent N in halfPlate gives 40, while N = 0 is
  // refused.
  const int n = argCount(args, key, fallback);
  if (n < lo) throw RequestError(std::string("整数参数无效：") + key);
  return n;
}

// ---- valve and flange boxes ---------------------------------------------------------

ValveSqModel valveModel(const Json& m) {
  // Every model dimension defaults to 0 when its key is missing; valveBoxPartsEntry hands in the
  // "m" member and reads its own arguments from the outer object.
  ValveSqModel v;
  v.D = argNumber(m, "D", 0), v.capH = argNumber(m, "capH", 0), v.capHa = argNumber(m, "capHa", 0), v.capR = argNumber(m, "capR", 0);
  v.capRa = argNumber(m, "capRa", 0), v.corner = argNumber(m, "corner", 0), v.yc = argNumber(m, "yc", 0), v.top = argNumber(m, "top", 0);
  v.quarter = argNumber(m, "quarter", 0), v.band = argNumber(m, "band", 0);
  return v;
}

// Fields are given by position in the order Ln, Wb, lap, sk, B, marks, md, ma; only ma defaults to
// 10, and marks are read with argNumbersOrEmpty.
BandPlateInput bandInput(const Json& a) {
  return {argNumber(a, "Ln", 0), argNumber(a, "Wb", 0),        argNumber(a, "lap", 0), argNumber(a, "sk", 0),
          argNumber(a, "B", 0),  argNumbersOrEmpty(a, "marks"), argNumber(a, "md", 0),  argNumber(a, "ma", 10)};
}

// The outline is required: at() throws a library exception when it is missing, and the boundary
// answers that as an invalid request.
BandPlate bandOf(const Json& b) { return {argNumber(b, "X", 0), argNumber(b, "Y", 0), b.at("outline").get<Polyline>()}; }

EndPlate endPlateFromJson(const Json& p) {
  EndPlate e;
  e.outline = p.at("outline").get<Polyline>();
  // Absent and null both leave the mirrored outline unset; arcs and seam lines are optional in the
  // same way.
  if (p.contains("mirrored") && !p["mirrored"].is_null()) e.mirrored = p["mirrored"].get<Polyline>();
  // Each arc's point indices i0 and i1 default to 0 and are refused when negative.
  if (p.contains("arcs"))
    for (const Json& a : p["arcs"])
      e.arcs.push_back({a.at("c").get<Pt>(), argNumber(a, "r", 0), argNumber(a, "a0", 0), argNumber(a, "a1", 0), argCountAtLeast(a, "i0", 0, 0),
                        argCountAtLeast(a, "i1", 0, 0)});
  if (p.contains("seamLines")) e.seamLines = p["seamLines"].get<std::vector<Polyline>>();
  return e;
}

Json calcValveSqEntry(const Json& a) {
  return finiteAnswer(calcValveSq({argNumber(a, "C", 0), argNumber(a, "tb", 0), argNumber(a, "H", 0), argNumber(a, "ts", 0), argNumber(a, "a", 0)}));
}

Json bandPlateEntry(const Json& a) { return finiteAnswer(bandPlate(bandInput(a))); }

Json halfPlateEntry(const Json& a) {
  return finiteAnswer(halfPlate({argNumber(a, "w0", 0), argNumber(a, "top", 0), argNumber(a, "yc", 0), argNumber(a, "a", 0), argNumber(a, "lap", 0),
                           argCountAtLeast(a, "N", 40, 1), argNumber(a, "groove", 0)}));
}

Json valveBoxPartsEntry(const Json& a) {
  return finiteAnswer(valveBoxParts({valveModel(a.at("m")), argNumber(a, "a", 0), argNumber(a, "L", 0), argNumber(a, "lap", 0), argNumber(a, "sk", 0),
                               argNumber(a, "B", 0), argNumber(a, "md", 0), argNumber(a, "ma", 10), argNumber(a, "groove", 0)}));
}

Json calcFlangeEntry(const Json& a) { return finiteAnswer(calcFlange({argNumber(a, "C", 0), argNumber(a, "t", 0), argNumber(a, "a", 0)})); }

Json flangeSectorEntry(const Json& a) {
  // Sectors n default to 2 and arc steps N to 24; a value below 1 for either is refused before it
  // reaches the kernel.
  return finiteAnswer(flangeSector({argNumber(a, "ro", 0), argNumber(a, "ri", 0), argNumber(a, "outer", 0), argNumber(a, "inner", 0), argCountAtLeast(a, "n", 2, 1),
                              argCountAtLeast(a, "N", 24, 1), argNumber(a, "seam", 0), argNumber(a, "fold", 0), argNumber(a, "bevel", 0)}));
}

Json flangeBoxPartsEntry(const Json& a) {
  return finiteAnswer(flangeBoxParts({argNumber(a, "C", 0), argNumber(a, "Ci", 0), argNumber(a, "t", 0), argNumber(a, "a", 0), argNumber(a, "ai", 0),
                                argCountAtLeast(a, "n", 2, 1), argNumber(a, "L", 0), argNumber(a, "lap", 0), argNumber(a, "sk", 0), argNumber(a, "B", 0),
                                argNumber(a, "fold", 0), argNumber(a, "bevel", 0)}));
}

Json boxPlatesEntry(const Json& a) {
  // Options that are absent or null leave the optional empty, so boxPlatesFlatGeometry gets no
  // layout options at all rather than zeroed ones.
  std::optional<PlateLayoutOptions> options;
  if (a.contains("options") && !a["options"].is_null()) {
    const Json& o = a["options"];
    options = PlateLayoutOptions{argNumber(o, "lap", 0), argNumber(o, "sk", 0), argNumbersOrEmpty(o, "bends")};
  }
  return finiteAnswer(boxPlatesFlatGeometry(bandOf(a.at("band")), endPlateFromJson(a.at("plate")), options));
}

// ---- plates, triangles, box sheets ---------------------------------------------------

BoxNotch notch(const Json& args, const char* key) {
  // A missing or null notch is value-initialised; a notch given as an object passes d and a to
  // argNumber with no fallback.
  if (!args.contains(key) || args[key].is_null()) return {};
  return {argNumber(args[key], "d"), argNumber(args[key], "a")};
}

// A key that is absent or not a string, a number for instance, reads as an empty text instead of
// being refused.
std::string text(const Json& args, const char* key) {
  return args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : std::string{};
}

Json variablePlateEntry(const Json& a) {
  const VariablePlate p = variablePlate(
      {argNumber(a, "w1", 0), argNumber(a, "l1", 0), argNumber(a, "w2", 0), argNumber(a, "l2", 0), argNumber(a, "w3", 0), argNumber(a, "l3", 0), text(a, "align")});
  // Both parts of the answer come from the same computed plate, so the record and its flat
  // geometry agree.
  return finiteAnswer({{"plate", p}, {"flat", variablePlateFlatGeometry(p)}});
}

Json solveTriangleEntry(const Json& a) {
  // All six values are read with argMaybe, not with a fallback number as the other entries here
  // are.
  return finiteAnswer(solveTriangle(
      {argMaybe(a, "A"), argMaybe(a, "B"), argMaybe(a, "C"), argMaybe(a, "E"), argMaybe(a, "F"), argMaybe(a, "G")}));
}

Json boxSheetEntry(const Json& a) {
  const BoxSheet s = boxSheet({argNumber(a, "len", 0), argNumbersOrEmpty(a, "sides"), argNumber(a, "lapW", 0), argNumber(a, "lapL", 0),
                               notch(a, "m1"), notch(a, "m2"), text(a, "ends")});
  // As with the variable plate, the sheet record is paired with the flat geometry built from it.
  return finiteAnswer({{"sheet", s}, {"flat", boxSheetFlatGeometry(s)}});
}

// ---- lug boxes -------------------------------------------------------------------------

// The model, the cap outline and fold line, and each piece's records; the
// socket plate is built the way the lug box page builds it.
Json earBoxEntry(const Json& a) {
  const EarBoxModel m =
      calcEarBox({argNumber(a, "C", 0), argNumber(a, "topW", 0), argNumber(a, "length", 0), argNumber(a, "H", 0), argNumber(a, "flare", 0),
                  argNumber(a, "kFold", 0), argNumber(a, "kSock", 0), argNumber(a, "kComp", 0), argNumber(a, "kEnds", 0)});
  const EarSock& s = m.sock;
  // Worked example: s.l = 100 and s.tabL = 5 give Ln = 90. Wb is the tab height, lap the tab
  // length and sk the offset, and the two marks sit at tPipe and tPipe + 2·ht.
  const BandPlate sock = bandPlate({s.l - 2 * s.tabL,
                                    s.tabH,
                                    s.tabL,
                                    s.off,
                                    argNumber(a, "B", 0),
                                    {m.tPipe, m.tPipe + 2 * m.ht},
                                    argNumber(a, "md", 0),
                                    argNumber(a, "ma", 10)});
  // N is read twice with different fallbacks: when it is absent, the outline takes 24 steps and
  // the face 16; when it is given, both use it. Only the socket piece gets the band plate built
  // above.
  return finiteAnswer({{"model", m},
                 {"outline", earCapOutline(m, argCountAtLeast(a, "N", 24, 1))},
                 {"face", earCapFace(m, argCountAtLeast(a, "N", 16, 1))},
                 {"cap", earBoxNestingGeometry(m, "cap")},
                 {"sock", earBoxNestingGeometry(m, "sock", sock)},
                 {"belt", earBoxNestingGeometry(m, "belt")}});
}

}  // namespace

// Assignment by [] replaces an earlier entry of the same name, so the order of the add calls in
// buildTable decides which entry answers.
void addBoxEntries(EntryTable& t) {
  t["kernel.calcValveSq"] = calcValveSqEntry;
  t["kernel.bandPlate"] = bandPlateEntry;
  t["kernel.halfPlate"] = halfPlateEntry;
  t["kernel.valveBoxParts"] = valveBoxPartsEntry;
  t["kernel.calcFlange"] = calcFlangeEntry;
  t["kernel.flangeSector"] = flangeSectorEntry;
  t["kernel.flangeBoxParts"] = flangeBoxPartsEntry;
  t["kernel.boxPlatesFlatGeometry"] = boxPlatesEntry;
  t["kernel.variablePlate"] = variablePlateEntry;
  t["kernel.solveTriangle"] = solveTriangleEntry;
  t["kernel.boxSheet"] = boxSheetEntry;
  t["kernel.earBox"] = earBoxEntry;
}

}  // namespace sm::api
