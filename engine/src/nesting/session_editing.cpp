// The session's editing actions call the layout editing operations and
// answer in the page's JSON form.
#include "session_editing.hpp"

#include <cmath>

#include "sheetmetal/nesting/editing.hpp"
#include "sheetmetal/nesting/editing_json.hpp"
#include "sheetmetal/nesting/nest_json.hpp"
#include "sheetmetal/nesting/nesting_error.hpp"
#include "sheetmetal/nesting/part_json.hpp"

namespace sm::nesting::session_editing {
namespace {

// Falls back to absent only when numberOrNan yields no value at all.
double numberIn(const Json& obj, const char* key, double absent) { return numberOrNan(obj, key).value_or(absent); }

// Each part in full through partJson, unlike the rotate and mirror answers, which drop the
// entities.
Json partsJson(const std::vector<NestingPart>& parts) {
  Json out = Json::array();
  for (const auto& p : parts) out.push_back(partJson(p));
  return out;
}

}  // namespace

Json rotateInPlace(NestingLayout& layout, const std::string& id, double angle) {
  return partWithoutEntities(nesting::rotateInPlace(layout, id, angle));
}

Json mirrorInPlace(NestingLayout& layout, const std::string& id, const std::string& axis) {
  return partWithoutEntities(nesting::mirrorInPlace(layout, id, axis));
}

int joinCommonEdges(NestingLayout& layout, const std::vector<std::string>& ids) {
  return nesting::joinCommonEdges(layout, ids);
}

Json duplicateUp(NestingLayout& layout, const std::string& id, double gap) {
  const CopyResult r = nesting::duplicateUp(layout, id, {gap});
  // partId and placed are always present; reason is added only when the copy reports one.
  Json j{{"partId", r.partId}, {"placed", r.placed}};
  if (r.reason) j["reason"] = *r.reason;
  return j;
}

Json optimizeForCam(NestingLayout& layout, double tolerance, bool enableCommonEdge) {
  return optimizeReportJson(nesting::optimizeForCam(layout, {tolerance, enableCommonEdge}));
}

Json repeat(NestingLayout& layout, const std::string& id, const Json& options,
            const std::vector<std::string>& ids) {
  // A missing count stays NaN, for nesting::repeat to judge. Missing columns default to 1, and
  // missing steps to 0.
  const RepeatOptions o{numberIn(options, "count", NAN), numberIn(options, "columns", 1),
                        numberIn(options, "stepX", 0), numberIn(options, "stepY", 0)};
  size_t next = 0;
  // Hands out the given ids in order, one per call, and throws once the list is used up.
  const auto newInstanceId = [&]() -> std::string {
    if (next >= ids.size()) throw NestingError("缺少新构件实例编号");
    return ids[next++];
  };
  return partsJson(nesting::repeat(layout, id, o, newInstanceId));
}

Json split(NestingLayout& layout, const std::string& id, const Json& line) {
  // Any missing field becomes NaN, which is passed on to nesting::split.
  const CutLine cut{numberIn(line, "x", NAN), numberIn(line, "y", NAN), numberIn(line, "angle", NAN)};
  return partsJson(nesting::split(layout, id, cut));
}

}  // namespace sm::nesting::session_editing
