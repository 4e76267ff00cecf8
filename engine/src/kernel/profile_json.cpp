/*
 * Converts profile specs to and from JSON, and writes page outlines, elbow sets, figure options
 * and sheet patterns for the page. Reading goes through numbersAt and indexesAt, which throw
 * KernelError on a missing, non-array or non-numeric required field, so from_json either fills
 * pos, idx and hi from well-formed arrays or stops with an exception. On output, optional members
 * are dropped when empty or sent as null. On input, lo, botDrop and endLap are read only when
 * present with the expected kind.
 */
#include "sheetmetal/kernel/profile_json.hpp"

namespace sm::kernel {

void to_json(nlohmann::json& j, const ProfileSpec& s) {
  j = {{"pos", s.pos}, {"idx", s.idx}, {"hi", s.hi}};
  if (s.lo) j["lo"] = *s.lo;
  if (s.botDrop) j["botDrop"] = *s.botDrop;
  // endLap is always written, even when zero, so from_json never has to fall back for a spec this
  // wrote.
  j["endLap"] = s.endLap;
}

namespace {

// Every malformed-input path shares this one message, matching the spec completeness check.
[[noreturn]] void incompleteSpec() { throw KernelError("展开页的站位与站高数据不完整"); }

std::vector<double> numbersAt(const nlohmann::json& j, const char* key) {
  // A missing key and a key holding a non-array both count as incomplete.
  if (!j.contains(key) || !j[key].is_array()) incompleteSpec();
  std::vector<double> out;
  for (const nlohmann::json& v : j[key]) {
    if (!v.is_number()) incompleteSpec();
    out.push_back(v.get<double>());
  }
  return out;
}

// Station indexes arrive as JSON numbers; only whole numbers within reach
// of an int are indexes (a larger one cannot even be converted).
std::vector<int> indexesAt(const nlohmann::json& j, const char* key) {
  std::vector<int> out;
  for (double v : numbersAt(j, key)) {
    // The negated comparison also rejects NaN. For example, 3.0 passes, while 3.5 and 3e9 both
    // throw before the cast could overflow.
    if (!(std::fabs(v) < 2147483648.0) || v != std::trunc(v)) incompleteSpec();
    out.push_back(static_cast<int>(v));
  }
  return out;
}

}  // namespace

// Label fields the page adds to a profile are ignored.
void from_json(const nlohmann::json& j, ProfileSpec& s) {
  s.pos = numbersAt(j, "pos");
  s.idx = indexesAt(j, "idx");
  s.hi = numbersAt(j, "hi");
  // A null lo counts as absent, but any other non-array value for lo throws through numbersAt.
  if (j.contains("lo") && !j["lo"].is_null()) s.lo = numbersAt(j, "lo");
  // Unlike lo, a botDrop of the wrong kind is silently ignored rather than rejected, and a bad
  // endLap falls back to 0.
  if (j.contains("botDrop") && j["botDrop"].is_number()) s.botDrop = j["botDrop"].get<double>();
  s.endLap = j.contains("endLap") && j["endLap"].is_number() ? j["endLap"].get<double>() : 0.0;
}

void to_json(nlohmann::json& j, const PageOutline& o) {
  j = {{"L", o.L},       {"n", o.n},       {"top", o.top},     {"bot", o.bot},   {"endLap", o.endLap},
       {"drop", o.drop}, {"left", o.left}, {"right", o.right}, {"cuts", o.cuts}, {"bends", o.bends}};
}

// ---- JSON ----------------------------------------------------------------------
namespace {

// One elbow page as an object; its top and bottom edges convert through their own to_json.
nlohmann::json pageJson(const ElbowSetPage& p) {
  return {{"i", p.i}, {"ph", p.ph}, {"name", p.name}, {"T", p.T},
          {"B", p.B}, {"c", p.c},   {"top", p.top},   {"bot", p.bot}};
}

nlohmann::json measurementJson(const ElbowSetMeasurement& m) {
  return {{"name", m.name},
          {"alternateSeam", m.alternateSeam},
          {"maxHeight", m.maxHeight},
          {"minHeight", m.minHeight},
          {"offset", m.offset}};
}

nlohmann::json recordsOrNull(const std::optional<Records>& r) {
  // Absent records become JSON null, so cutGeo and nestingGeo keys are always present in the
  // pattern object.
  return r ? nlohmann::json(*r) : nlohmann::json(nullptr);
}

}  // namespace

// Pages, joints and measurements are built as arrays first, so an empty set still yields [] rather
// than null.
void to_json(nlohmann::json& j, const ElbowSet& s) {
  nlohmann::json pages = nlohmann::json::array(), joints = nlohmann::json::array(),
                 measurements = nlohmann::json::array();
  for (const auto& p : s.pages) pages.push_back(pageJson(p));
  for (const auto& jt : s.joints) joints.push_back({{"shared", jt.shared}, {"gap", jt.gap}});
  for (const auto& m : s.measurements) measurements.push_back(measurementJson(m));
  j = {{"pages", pages},
       {"joints", joints},
       {"measurements", measurements},
       {"allShared", s.allShared},
       {"pageGap", s.pageGap},
       {"xs", s.xs},
       {"y0", s.y0},
       {"y1", s.y1},
       {"len", s.len},
       {"W", s.W}};
}

void to_json(nlohmann::json& j, const ElbowFigureOptions& o) {
  // Starting from an empty object lets the optional keys r, C, Cb, ext and lo be added only when
  // set. seam, pos, hi and prof are always written.
  j = nlohmann::json::object();
  if (o.r) j["r"] = *o.r;
  if (o.C) j["C"] = *o.C;
  if (o.Cb) j["Cb"] = *o.Cb;
  j["seam"] = o.seam;
  if (o.ext) j["ext"] = *o.ext;
  j["pos"] = o.pos;
  j["hi"] = o.hi;
  if (o.lo) j["lo"] = *o.lo;
  j["prof"] = o.prof;
}

void to_json(nlohmann::json& j, const SheetPattern& s) {
  j = {{"profile", s.profile},
       {"figureOptions", s.figureOptions},
       {"cutWidth", s.cutWidth},
       {"set", s.set},
       {"cutGeo", recordsOrNull(s.cutGeo)},
       {"nestingGeo", recordsOrNull(s.nestingGeo)}};
}

void to_json(nlohmann::json& j, const VariantPattern& v) {
  j = {{"kind", v.kind}, {"options", v.options}, {"cutWidth", v.cutWidth}};
}

}  // namespace sm::kernel
