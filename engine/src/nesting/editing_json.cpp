/*
 * Converts lists of open paths and optimisation reports to JSON; a report embeds its remaining
 * open paths as an array of partId and gap pairs.
 */
#include "sheetmetal/nesting/editing_json.hpp"

namespace sm::nesting {

Json openPathsJson(const std::vector<OpenPath>& paths) {
  Json out = Json::array();
  for (const auto& p : paths) out.push_back({{"partId", p.partId}, {"gap", p.gap}});
  return out;
}

Json optimizeReportJson(const OptimizeReport& r) {
  Json j{{"closed", r.closed},
         {"remainingOpen", openPathsJson(r.remainingOpen)},
         {"commonEdge", r.commonEdge},
         {"sharedEdges", r.sharedEdges},
         {"overlapping", r.overlapping}};
  // The key is written only when an error is held, so callers see it absent rather than null.
  if (r.overlapCheckError) j["overlapCheckError"] = *r.overlapCheckError;
  return j;
}

}  // namespace sm::nesting
