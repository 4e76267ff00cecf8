// Box-family kernel entry points (valve and flange boxes, plates, triangles,
// box sheets, lug boxes). They serve the tests that check the WebAssembly
// build against the native one; the page reaches these pieces through runs.
#include <cmath>
#include <stdexcept>

#include "entries.hpp"
#include "sheetmetal/kernel/box.hpp"
#include "sheetmetal/kernel/lugbox.hpp"
#include "sheetmetal/kernel/plate.hpp"

namespace sm::api {
namespace {

using namespace sm::kernel;

double num(const Json& args, const char* key, double fallback = 0) {
  if (!args.contains(key) || args[key].is_null()) return fallback;
  if (!args[key].is_number()) throw std::runtime_error(std::string("缺少数值参数：") + key);
  return args[key].get<double>();
}

int whole(const Json& args, const char* key, int fallback) {
  return static_cast<int>(num(args, key, fallback));
}

std::vector<double> numbers(const Json& args, const char* key) {
  return args.contains(key) && !args[key].is_null() ? args[key].get<std::vector<double>>()
                                                    : std::vector<double>{};
}

// JSON has no NaN or infinity: a result holding one is refused, never sent as null.
Json finite(Json v) {
  bool ok = true;
  auto walk = [&](const Json& x, auto&& self) -> void {
    if (x.is_number_float() && !std::isfinite(x.get<double>())) ok = false;
    if (x.is_structured())
      for (const auto& item : x) self(item, self);
  };
  walk(v, walk);
  if (!ok) throw std::runtime_error("计算结果含有无效数值");
  return v;
}

// ---- valve and flange boxes ---------------------------------------------------------

ValveSqModel valveModel(const Json& m) {
  ValveSqModel v;
  v.D = num(m, "D"), v.capH = num(m, "capH"), v.capHa = num(m, "capHa"), v.capR = num(m, "capR");
  v.capRa = num(m, "capRa"), v.corner = num(m, "corner"), v.yc = num(m, "yc"), v.top = num(m, "top");
  v.quarter = num(m, "quarter"), v.band = num(m, "band");
  return v;
}

BandPlateInput bandInput(const Json& a) {
  return {num(a, "Ln"), num(a, "Wb"),        num(a, "lap"), num(a, "sk"),
          num(a, "B"),  numbers(a, "marks"), num(a, "md"),  num(a, "ma", 10)};
}

BandPlate bandOf(const Json& b) { return {num(b, "X"), num(b, "Y"), b.at("outline").get<Polyline>()}; }

EndPlate endPlateFromJson(const Json& p) {
  EndPlate e;
  e.outline = p.at("outline").get<Polyline>();
  if (p.contains("mirrored") && !p["mirrored"].is_null()) e.mirrored = p["mirrored"].get<Polyline>();
  if (p.contains("arcs"))
    for (const Json& a : p["arcs"])
      e.arcs.push_back({a.at("c").get<Pt>(), num(a, "r"), num(a, "a0"), num(a, "a1"), whole(a, "i0", 0),
                        whole(a, "i1", 0)});
  if (p.contains("seamLines")) e.seamLines = p["seamLines"].get<std::vector<Polyline>>();
  return e;
}

Json calcValveSqEntry(const Json& a) {
  return finite(calcValveSq({num(a, "C"), num(a, "tb"), num(a, "H"), num(a, "ts"), num(a, "a")}));
}

Json bandPlateEntry(const Json& a) { return finite(bandPlate(bandInput(a))); }

Json halfPlateEntry(const Json& a) {
  return finite(halfPlate({num(a, "w0"), num(a, "top"), num(a, "yc"), num(a, "a"), num(a, "lap"),
                           whole(a, "N", 40), num(a, "groove")}));
}

Json valveBoxPartsEntry(const Json& a) {
  return finite(valveBoxParts({valveModel(a.at("m")), num(a, "a"), num(a, "L"), num(a, "lap"), num(a, "sk"),
                               num(a, "B"), num(a, "md"), num(a, "ma", 10), num(a, "groove")}));
}

Json calcFlangeEntry(const Json& a) { return finite(calcFlange({num(a, "C"), num(a, "t"), num(a, "a")})); }

Json flangeSectorEntry(const Json& a) {
  return finite(flangeSector({num(a, "ro"), num(a, "ri"), num(a, "outer"), num(a, "inner"), whole(a, "n", 2),
                              whole(a, "N", 24), num(a, "seam"), num(a, "fold"), num(a, "bevel")}));
}

Json flangeBoxPartsEntry(const Json& a) {
  return finite(flangeBoxParts({num(a, "C"), num(a, "Ci"), num(a, "t"), num(a, "a"), num(a, "ai"),
                                whole(a, "n", 2), num(a, "L"), num(a, "lap"), num(a, "sk"), num(a, "B"),
                                num(a, "fold"), num(a, "bevel")}));
}

Json boxPlatesEntry(const Json& a) {
  std::optional<PlateLayoutOptions> options;
  if (a.contains("options") && !a["options"].is_null()) {
    const Json& o = a["options"];
    options = PlateLayoutOptions{num(o, "lap"), num(o, "sk"), numbers(o, "bends")};
  }
  return finite(boxPlatesFlatGeometry(bandOf(a.at("band")), endPlateFromJson(a.at("plate")), options));
}

// ---- plates, triangles, box sheets ---------------------------------------------------

std::optional<double> known(const Json& args, const char* key) {
  if (!args.contains(key) || args[key].is_null()) return std::nullopt;
  return num(args, key);
}

BoxNotch notch(const Json& args, const char* key) {
  if (!args.contains(key) || args[key].is_null()) return {};
  return {num(args[key], "d"), num(args[key], "a")};
}

std::string text(const Json& args, const char* key) {
  return args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : std::string{};
}

Json variablePlateEntry(const Json& a) {
  const VariablePlate p = variablePlate(
      {num(a, "w1"), num(a, "l1"), num(a, "w2"), num(a, "l2"), num(a, "w3"), num(a, "l3"), text(a, "align")});
  return finite({{"plate", p}, {"flat", variablePlateFlatGeometry(p)}});
}

Json solveTriangleEntry(const Json& a) {
  return finite(solveTriangle(
      {known(a, "A"), known(a, "B"), known(a, "C"), known(a, "E"), known(a, "F"), known(a, "G")}));
}

Json boxSheetEntry(const Json& a) {
  const BoxSheet s = boxSheet({num(a, "len"), numbers(a, "sides"), num(a, "lapW"), num(a, "lapL"),
                               notch(a, "m1"), notch(a, "m2"), text(a, "ends")});
  return finite({{"sheet", s}, {"flat", boxSheetFlatGeometry(s)}});
}

// ---- lug boxes -------------------------------------------------------------------------

// The model, the cap outline and fold line, and each piece's records; the
// socket plate is built the way the lug box page builds it.
Json earBoxEntry(const Json& a) {
  const EarBoxModel m =
      calcEarBox({num(a, "C"), num(a, "topW"), num(a, "length"), num(a, "H"), num(a, "flare"),
                  num(a, "kFold"), num(a, "kSock"), num(a, "kComp"), num(a, "kEnds")});
  const EarSock& s = m.sock;
  const BandPlate sock = bandPlate({s.l - 2 * s.tabL,
                                    s.tabH,
                                    s.tabL,
                                    s.off,
                                    num(a, "B"),
                                    {m.tPipe, m.tPipe + 2 * m.ht},
                                    num(a, "md"),
                                    num(a, "ma", 10)});
  return finite({{"model", m},
                 {"outline", earCapOutline(m, whole(a, "N", 24))},
                 {"face", earCapFace(m, whole(a, "N", 16))},
                 {"cap", earBoxNestingGeometry(m, "cap")},
                 {"sock", earBoxNestingGeometry(m, "sock", sock)},
                 {"belt", earBoxNestingGeometry(m, "belt")}});
}

}  // namespace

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
