/*
 * Converts the head's gore model, its hole rows and a cut page into JSON objects keyed by field
 * name. Optional trim positions are written as null when absent, and node points become objects
 * with x and y. HeadCut's rows and holes go through the HoleRow conversion here, which adds "mid"
 * only when it is set.
 */
#include "sheetmetal/kernel/head_json.hpp"

namespace sm::kernel {

// ---- JSON ----------------------------------------------------------------------

void to_json(nlohmann::json& j, const GoreModel& g) {
  nlohmann::json pts = nlohmann::json::array();
  for (const HeadNode& n : g.pts) pts.push_back({{"x", n.x}, {"y", n.y}});
  j = {{"R", g.R},
       {"h", g.h},
       {"pts", pts},
       {"seg", g.seg},
       {"acc", g.acc},
       {"fromS", g.fromS},
       {"w", g.w},
       {"total", g.total},
       {"holeCut", g.holeCut ? nlohmann::json(*g.holeCut) : nlohmann::json(nullptr)},
       {"bigW", g.bigW},
       {"bigNet", g.bigNet},
       {"holeW", g.holeW},
       {"smallW", g.smallW},
       {"gores", g.gores}};
}

void to_json(nlohmann::json& j, const HoleRow& r) {
  j = {{"k", r.k}, {"d", r.d}, {"x", r.x}, {"w", r.w}, {"y", r.y}, {"ok", r.ok}};
  if (r.mid) j["mid"] = r.mid;
}

// wAt stays on this side: the page interpolates over fromS and w itself.
void to_json(nlohmann::json& j, const HeadCut& c) {
  j = {{"tot", c.tot},         {"cut", c.cut ? nlohmann::json(*c.cut) : nlohmann::json(nullptr)},
       {"Lrem", c.Lrem},       {"s", c.s},
       {"rows", c.rows},       {"holes", c.holes},
       {"outline", c.outline}, {"cutW", c.cutW},
       {"bigW", c.bigW},       {"ext", c.ext},
       {"tip", c.tip}};
}

}  // namespace sm::kernel
