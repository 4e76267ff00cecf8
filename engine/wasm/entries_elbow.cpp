// Kernel entry points for elbows, elbow pages and heads. They serve the
// cross-build tests: the same call answered by the WebAssembly and the
// native build must agree. Models are rebuilt from their inputs on each call.
#include <cmath>
#include <string>

#include "entries.hpp"
#include "sheetmetal/kernel/elbow.hpp"
#include "sheetmetal/kernel/head.hpp"
#include "sheetmetal/kernel/profile.hpp"

namespace sm::api {
namespace {

using namespace sm::kernel;

double num(const Json& args, const char* key) {
  if (!args.contains(key) || !args[key].is_number())
    throw std::runtime_error(std::string("缺少数值参数：") + key);
  return args[key].get<double>();
}

double num(const Json& args, const char* key, double fallback) {
  return args.contains(key) && !args[key].is_null() ? num(args, key) : fallback;
}

int count(const Json& args, const char* key, int fallback) {
  return static_cast<int>(num(args, key, fallback));
}

std::optional<double> maybe(const Json& args, const char* key) {
  if (!args.contains(key) || args[key].is_null()) return std::nullopt;
  return num(args, key);
}

std::vector<double> numbers(const Json& args, const char* key) {
  if (!args.contains(key) || !args[key].is_array())
    throw std::runtime_error(std::string("缺少数组参数：") + key);
  return args[key].get<std::vector<double>>();
}

// JSON has no NaN or infinities: a result holding one is refused, never sent as null.
void requireFinite(const Json& v) {
  if (v.is_number_float() && !std::isfinite(v.get<double>()))
    throw std::runtime_error("计算结果含有非有限数值");
  if (v.is_structured())
    for (const Json& item : v) requireFinite(item);
}

Json answer(Json value) {
  requireFinite(value);
  return value;
}

Elbow90Params elbow90From(const Json& a) {
  Elbow90Params p;
  p.P = count(a, "P", 2);
  p.C = num(a, "C");
  p.d = num(a, "d");
  p.a = num(a, "a", 0);
  p.n = count(a, "n", 12);
  p.arc = maybe(a, "arc");
  p.chord = maybe(a, "chord");
  p.k = num(a, "k", 0);
  p.f = num(a, "f", 0);
  p.edge = num(a, "edge", 0);
  p.hearts = count(a, "hearts", 0);
  p.chordDeg = num(a, "chordDeg", 45);
  return p;
}

ElbowAnyParams elbowAnyFrom(const Json& a) {
  return {count(a, "P", 2), num(a, "C"),    num(a, "d"),      num(a, "arcO"),   num(a, "arcI"),
          num(a, "a", 0),   num(a, "k", 0), num(a, "cut", 0), count(a, "n", 12)};
}

DoorParams doorFrom(const Json& a) {
  return {num(a, "Cb"), num(a, "Ch"), num(a, "He"), count(a, "nh", 2), num(a, "a", 0), num(a, "ea", 0)};
}

Cold12Params cold12From(const Json& a) {
  return {num(a, "Cp"), num(a, "Ch"), num(a, "Dd"),      num(a, "hi"),
          num(a, "ao"), num(a, "ai"), count(a, "nh", 1), num(a, "a", 0)};
}

Cold16Params cold16From(const Json& a) {
  return {num(a, "Cp"), num(a, "ho"),      num(a, "hi"), count(a, "ne", 1), num(a, "a", 0), num(a, "Cc"),
          num(a, "ao"), count(a, "nh", 1), num(a, "ai"), num(a, "he"),      num(a, "hc")};
}

void checkParts(int n) {
  if (n < 4 || n % 4 != 0) throw std::runtime_error("分段数必须是 4 的倍数");
}

ElbowModel roundModelFrom(const Json& model) {
  const std::string kind = model.value("kind", "");
  const Json& params = model.at("params");
  if (kind == "elbow90") {
    const Elbow90Params p = elbow90From(params);
    checkParts(p.n);
    return calcElbow90(p);
  }
  if (kind == "elbowAny") {
    const ElbowAnyParams p = elbowAnyFrom(params);
    checkParts(p.n);
    return calcElbowAny(p);
  }
  throw std::runtime_error("未知的弯头模型：" + kind);
}

VariantModel variantModelFrom(const std::string& variant, const Json& params) {
  if (variant == "door") return calcDoor(doorFrom(params));
  if (variant == "cold12") return calcCold12(cold12From(params));
  if (variant == "cold16") return calcCold16(cold16From(params));
  throw std::runtime_error("未知的弯头模型：" + variant);
}

Json elbowCoreEntry(const Json& a) {
  const ElbowCoreParams p{num(a, "C"),    num(a, "R"),    num(a, "th"),  count(a, "n", 12),
                          num(a, "a", 0), num(a, "k", 0), num(a, "f", 0)};
  checkParts(p.n);
  return answer(elbowCore(p));
}

Json elbow90Entry(const Json& a) { return answer(roundModelFrom({{"kind", "elbow90"}, {"params", a}})); }
Json elbowAnyEntry(const Json& a) { return answer(roundModelFrom({{"kind", "elbowAny"}, {"params", a}})); }
Json doorEntry(const Json& a) { return answer(calcDoor(doorFrom(a))); }
Json cold12Entry(const Json& a) { return answer(calcCold12(cold12From(a))); }
Json cold16Entry(const Json& a) { return answer(calcCold16(cold16From(a))); }

Json seamAllowanceEntry(const Json& a) {
  return answer(applySeamAllowance(calcDoor(doorFrom(a.at("params"))), num(a, "a"), num(a, "unitToMm")));
}

Json profileEntry(const Json& a) { return answer(profileFlatGeometry(a.get<ProfileSpec>())); }

Json elbowSetEntry(const Json& a) {
  const ElbowSetParams p{numbers(a, "top"), numbers(a, "bot"), count(a, "n", 12), count(a, "P", 2),
                         num(a, "pitch"),   num(a, "edge", 0), num(a, "gap", 0)};
  const ElbowSet set = elbowSet(p);
  const double seam = num(a, "seam", 0);
  return answer({{"set", set},
                 {"cutGeo", elbowSetFlatGeometry(set, p.n, seam)},
                 {"bendGeo", elbowSetBendGeometry(set, seam)}});
}

Json sheetPatternEntry(const Json& a) {
  SheetPatternParams p;
  p.m = roundModelFrom(a.at("model"));
  p.n = count(a, "n", 12);
  p.P = count(a, "P", 2);
  p.C = num(a, "C");
  p.seam = num(a, "seam", 0);
  p.edge = num(a, "edge", 0);
  p.gap = num(a, "gap", 0);
  p.whole = a.value("whole", false);
  p.half = numbers(a, "half");
  p.top = numbers(a, "top");
  p.bot = numbers(a, "bot");
  return answer(elbowSheetPattern(p));
}

VariantPatternParams variantFrom(const Json& a) {
  const std::string variant = a.value("variant", "");
  return {variantModelFrom(variant, a.at("params")), variant, a.value("mode", ""), num(a, "C"),
          num(a, "seam", 0)};
}

Json variantPatternEntry(const Json& a) { return answer(elbowVariantPattern(variantFrom(a))); }

Json variantCutPieceEntry(const Json& a) {
  const VariantPatternParams p = variantFrom(a);
  return answer(elbowVariantCutPiece(p.m, p.variant, p.mode, p.C, p.seam));
}

GoreModel goreFrom(const Json& a) {
  HeadParams p;
  p.C = num(a, "C");
  p.rise = num(a, "rise");
  p.gores = count(a, "gores", 3);
  p.segs = count(a, "segs", 12);
  p.hole = num(a, "hole", 0);
  p.edge = num(a, "edge", 0);
  p.stretch = num(a, "stretch", 0);
  if (auto sf = maybe(a, "sf")) p.sf = static_cast<int>(*sf);
  p.narrow = num(a, "narrow", 0);
  if (p.segs < 1 || p.gores < 1) throw std::runtime_error("封头瓣数或分段数无效");
  return calcHead(p);
}

HeadCutParams headCutFrom(const Json& a) {
  return {num(a, "ext", 0), num(a, "hd", 0), count(a, "hn", 0), num(a, "gap", 0), num(a, "tip", 0)};
}

Json headEntry(const Json& a) { return answer(goreFrom(a)); }

Json headCutEntry(const Json& a) {
  return answer(headCut(goreFrom(a.at("head")), headCutFrom(a.at("page"))));
}

Json headFlatEntry(const Json& a) {
  const GoreModel g = goreFrom(a.at("head"));
  const HeadCut page = headCut(g, headCutFrom(a.at("page")));
  const Json& o = a.at("options");
  return answer(
      headFlatGeometry(g, page, {o.value("cutView", false), o.value("holes", false), num(o, "hd", 0)}));
}

}  // namespace

void addElbowEntries(EntryTable& t) {
  t["kernel.elbowCore"] = elbowCoreEntry;
  t["kernel.calcElbow90"] = elbow90Entry;
  t["kernel.calcElbowAny"] = elbowAnyEntry;
  t["kernel.calcDoor"] = doorEntry;
  t["kernel.calcCold12"] = cold12Entry;
  t["kernel.calcCold16"] = cold16Entry;
  t["kernel.applySeamAllowance"] = seamAllowanceEntry;
  t["kernel.profileFlatGeometry"] = profileEntry;
  t["kernel.elbowSet"] = elbowSetEntry;
  t["kernel.elbowSheetPattern"] = sheetPatternEntry;
  t["kernel.elbowVariantPattern"] = variantPatternEntry;
  t["kernel.elbowVariantCutPiece"] = variantCutPieceEntry;
  t["kernel.calcHead"] = headEntry;
  t["kernel.headCut"] = headCutEntry;
  t["kernel.headFlatGeometry"] = headFlatEntry;
}

}  // namespace sm::api
