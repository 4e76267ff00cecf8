/*
 * Writes arc spans and drawing records to JSON through nlohmann to_json overloads.
 */
#include "sheetmetal/kernel/common_json.hpp"

namespace sm::kernel {

void to_json(nlohmann::json& j, const ArcSpan& a) {
  j = nlohmann::json{{"c", a.c}, {"r", a.r}, {"a0", a.a0}, {"a1", a.a1}, {"i0", a.i0}, {"i1", a.i1}};
}

void to_json(nlohmann::json& j, const DrawingRecord& r) {
  j = nlohmann::json{{"l", r.l}, {"c", r.c}, {"p", r.p}};
  // Optional circles and arcs are written only when present, so the keys are absent rather than
  // null.
  if (r.circ) j["circ"] = *r.circ;
  if (r.arcs) j["arcs"] = *r.arcs;
}

}  // namespace sm::kernel
