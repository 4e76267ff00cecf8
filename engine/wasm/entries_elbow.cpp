// Kernel entry points for elbows, elbow pages and heads. They serve the
// cross-build tests: the same call answered by the WebAssembly and the
// native build must agree. Models are rebuilt from their inputs on each call.
#include <cmath>
#include <string>

#include "entries.hpp"
#include "json_args.hpp"
#include "sheetmetal/kernel/elbow.hpp"
#include "sheetmetal/kernel/elbow_json.hpp"
#include "sheetmetal/kernel/head.hpp"
#include "sheetmetal/kernel/head_json.hpp"
#include "sheetmetal/kernel/profile.hpp"
#include "sheetmetal/kernel/profile_json.hpp"

namespace sm::api {
namespace {

using namespace sm::kernel;

// P defaults to 2, n to 12, chordDeg to 45, and the other numeric fields to 0. C and d take no
// default, and arc and chord stay optional through argMaybe.
Elbow90Params elbow90From(const Json& a) {
  Elbow90Params p;
  p.P = argCount(a, "P", 2);
  p.C = argNumber(a, "C");
  p.d = argNumber(a, "d");
  p.a = argNumber(a, "a", 0);
  p.n = argCount(a, "n", 12);
  p.arc = argMaybe(a, "arc");
  p.chord = argMaybe(a, "chord");
  p.k = argNumber(a, "k", 0);
  p.f = argNumber(a, "f", 0);
  p.edge = argNumber(a, "edge", 0);
  p.hearts = argCount(a, "hearts", 0);
  p.chordDeg = argNumber(a, "chordDeg", 45);
  return p;
}

// The brace list must follow ElbowAnyParams' field order. Since all fields are numbers, reordering
// would silently swap values. The same holds for the door, cold12, cold16, core, set and cut
// builders below.
ElbowAnyParams elbowAnyFrom(const Json& a) {
  return {argCount(a, "P", 2), argNumber(a, "C"),    argNumber(a, "d"),      argNumber(a, "arcO"),   argNumber(a, "arcI"),
          argNumber(a, "a", 0),   argNumber(a, "k", 0), argNumber(a, "cut", 0), argCount(a, "n", 12)};
}

DoorParams doorFrom(const Json& a) {
  return {argNumber(a, "Cb"), argNumber(a, "Ch"), argNumber(a, "He"), argCount(a, "nh", 2), argNumber(a, "a", 0), argNumber(a, "ea", 0)};
}

Cold12Params cold12From(const Json& a) {
  return {argNumber(a, "Cp"), argNumber(a, "Ch"), argNumber(a, "Dd"),      argNumber(a, "hi"),
          argNumber(a, "ao"), argNumber(a, "ai"), argCount(a, "nh", 1), argNumber(a, "a", 0)};
}

Cold16Params cold16From(const Json& a) {
  return {argNumber(a, "Cp"), argNumber(a, "ho"),      argNumber(a, "hi"), argCount(a, "ne", 1), argNumber(a, "a", 0), argNumber(a, "Cc"),
          argNumber(a, "ao"), argCount(a, "nh", 1), argNumber(a, "ai"), argNumber(a, "he"),      argNumber(a, "hc")};
}

// Example: 4, 8 and 12 pass. 6 fails the modulus, while 0 and -4 satisfy it and are refused only
// by n < 4.
void checkParts(int n) {
  if (n < 4 || n % 4 != 0) throw RequestError("分段数必须是 4 的倍数");
}

// params is fetched with at(), so a model without it throws before kind is checked. Both round
// kinds pass checkParts before their calculation runs.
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
  throw RequestError("未知的弯头模型：" + kind);
}

// Unlike the round models, these variants get no part-count check.
VariantModel variantModelFrom(const std::string& variant, const Json& params) {
  if (variant == "door") return calcDoor(doorFrom(params));
  if (variant == "cold12") return calcCold12(cold12From(params));
  if (variant == "cold16") return calcCold16(cold16From(params));
  throw RequestError("未知的弯头模型：" + variant);
}

Json elbowCoreEntry(const Json& a) {
  const ElbowCoreParams p{argNumber(a, "C"),    argNumber(a, "R"),    argNumber(a, "th"),  argCount(a, "n", 12),
                          argNumber(a, "a", 0), argNumber(a, "k", 0), argNumber(a, "f", 0)};
  checkParts(p.n);
  return finiteAnswer(elbowCore(p));
}

// Raw arguments are wrapped into model form so these entries share roundModelFrom's kind dispatch
// and part check with elbowSheetPattern.
Json elbow90Entry(const Json& a) { return finiteAnswer(roundModelFrom({{"kind", "elbow90"}, {"params", a}})); }
Json elbowAnyEntry(const Json& a) { return finiteAnswer(roundModelFrom({{"kind", "elbowAny"}, {"params", a}})); }
Json doorEntry(const Json& a) { return finiteAnswer(calcDoor(doorFrom(a))); }
Json cold12Entry(const Json& a) { return finiteAnswer(calcCold12(cold12From(a))); }
Json cold16Entry(const Json& a) { return finiteAnswer(calcCold16(cold16From(a))); }

Json seamAllowanceEntry(const Json& a) {
  // Only a door model is supported here: its inputs sit under params, while a and unitToMm are
  // read at the top level.
  return finiteAnswer(applySeamAllowance(calcDoor(doorFrom(a.at("params"))), argNumber(a, "a"), argNumber(a, "unitToMm")));
}

Json profileEntry(const Json& a) { return finiteAnswer(profileFlatGeometry(a.get<ProfileSpec>())); }

Json elbowSetEntry(const Json& a) {
  const ElbowSetParams p{argNumbers(a, "top"), argNumbers(a, "bot"), argCount(a, "n", 12), argCount(a, "P", 2),
                         argNumber(a, "pitch"),   argNumber(a, "edge", 0), argNumber(a, "gap", 0)};
  const ElbowSet set = elbowSet(p);
  // seam defaults to 0 and feeds both geometries. Only the cut geometry also takes n.
  const double seam = argNumber(a, "seam", 0);
  return finiteAnswer({{"set", set},
                 {"cutGeo", elbowSetFlatGeometry(set, p.n, seam)},
                 {"bendGeo", elbowSetBendGeometry(set, seam)}});
}

Json sheetPatternEntry(const Json& a) {
  SheetPatternParams p;
  // The model's own n and this top-level n are read independently and never compared.
  p.m = roundModelFrom(a.at("model"));
  p.n = argCount(a, "n", 12);
  p.P = argCount(a, "P", 2);
  p.C = argNumber(a, "C");
  p.seam = argNumber(a, "seam", 0);
  p.edge = argNumber(a, "edge", 0);
  p.gap = argNumber(a, "gap", 0);
  p.whole = a.value("whole", false);
  p.half = argNumbers(a, "half");
  p.top = argNumbers(a, "top");
  p.bot = argNumbers(a, "bot");
  return finiteAnswer(elbowSheetPattern(p));
}

VariantPatternParams variantFrom(const Json& a) {
  const std::string variant = a.value("variant", "");
  // The model is built first, so an unknown variant throws before mode, C and seam matter.
  return {variantModelFrom(variant, a.at("params")), variant, a.value("mode", ""), argNumber(a, "C"),
          argNumber(a, "seam", 0)};
}

Json variantPatternEntry(const Json& a) { return finiteAnswer(elbowVariantPattern(variantFrom(a))); }

Json variantCutPieceEntry(const Json& a) {
  const VariantPatternParams p = variantFrom(a);
  return finiteAnswer(elbowVariantCutPiece(p.m, p.variant, p.mode, p.C, p.seam));
}

// gores defaults to 3 and segs to 12. The validity check runs only after all fields are read, and
// refuses any count below 1.
GoreModel goreFrom(const Json& a) {
  HeadParams p;
  p.C = argNumber(a, "C");
  p.rise = argNumber(a, "rise");
  p.gores = argCount(a, "gores", 3);
  p.segs = argCount(a, "segs", 12);
  p.hole = argNumber(a, "hole", 0);
  p.edge = argNumber(a, "edge", 0);
  p.stretch = argNumber(a, "stretch", 0);
  // sf is assigned only when present, so otherwise HeadParams keeps its own initial value.
  if (argMaybe(a, "sf")) p.sf = argCount(a, "sf", 0);
  p.narrow = argNumber(a, "narrow", 0);
  if (p.segs < 1 || p.gores < 1) throw RequestError("封头瓣数或分段数无效");
  return calcHead(p);
}

HeadCutParams headCutFrom(const Json& a) {
  return {argNumber(a, "ext", 0), argNumber(a, "hd", 0), argCount(a, "hn", 0), argNumber(a, "gap", 0), argNumber(a, "tip", 0)};
}

Json headEntry(const Json& a) { return finiteAnswer(goreFrom(a)); }

Json headCutEntry(const Json& a) {
  return finiteAnswer(headCut(goreFrom(a.at("head")), headCutFrom(a.at("page"))));
}

Json headFlatEntry(const Json& a) {
  const GoreModel g = goreFrom(a.at("head"));
  const HeadCut page = headCut(g, headCutFrom(a.at("page")));
  // options is required via at(). Its hd is read separately from the page's hd.
  const Json& o = a.at("options");
  return finiteAnswer(
      headFlatGeometry(g, page, {o.value("cutView", false), o.value("holes", false), argNumber(o, "hd", 0)}));
}

}  // namespace

// The keys are the names callers use to reach each entry. Each entry runs its full calculation
// fresh on every call.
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
