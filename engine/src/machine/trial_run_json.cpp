/*
 * Converts trial-run results to and from JSON. Each leg is written with a kind tag and only the
 * fields of its kind, followed by its start and end times. Reading a leg back recovers only the
 * kind, times, length, duration and geometry that legAt needs. A run is written with its legs,
 * totals, verdict, corner and feeds, and a position is written with its leg index, progress and
 * point.
 */
#include "sheetmetal/machine/trial_run_json.hpp"

#include "sheetmetal/sheet/geometry_json.hpp"

namespace sm::machine {

void to_json(Json& j, const TrialLeg& leg) {
  if (leg.cut) {
    j = Json{{"kind", "cut"},        {"pathIndex", leg.pathIndex},
             {"partId", leg.partId}, {"segments", leg.segments},
             {"length", leg.length}, {"cutDuration", leg.cutDuration},
             {"pierce", leg.pierce}, {"duration", leg.duration}};
  } else {
    j = Json{{"kind", "rapid"},
             {"nextPathIndex", leg.nextPathIndex ? Json(*leg.nextPathIndex) : Json()},
             {"returning", leg.returning},
             {"from", leg.from},
             {"to", leg.to},
             {"length", leg.length},
             {"duration", leg.duration}};
  }
  // Set after the kind-specific object is built, so both kinds carry the times.
  j["startTime"] = leg.startTime;
  j["endTime"] = leg.endTime;
}

// A run handed back by the page: the numbers playback needs, nothing re-derived.
void from_json(const Json& j, TrialLeg& leg) {
  // Any kind other than cut is read as a rapid. The at calls throw if a required key is missing.
  leg.cut = j.value("kind", "") == "cut";
  leg.startTime = j.at("startTime").get<double>();
  leg.endTime = j.at("endTime").get<double>();
  leg.duration = j.at("duration").get<double>();
  leg.length = j.at("length").get<double>();
  if (leg.cut) {
    leg.segments = j.at("segments").get<std::vector<sheet::PathSegment>>();
    leg.cutDuration = j.at("cutDuration").get<double>();
    leg.pierce = j.at("pierce").get<double>();
    // Reading pathIndex defaults to 0. partId, nextPathIndex and returning are not read.
    leg.pathIndex = j.value("pathIndex", 0);
  } else {
    leg.from = j.at("from").get<sheet::Point>();
    leg.to = j.at("to").get<sheet::Point>();
  }
}

void to_json(Json& j, const TrialRun& run) {
  Json longTravels = Json::array();
  // longTravels holds leg indexes, so both full copies of those legs and the bare indexes are
  // written.
  for (int i : run.longTravels) longTravels.push_back(run.legs[i]);
  j = Json{{"legs", run.legs},
           {"total", run.total},
           {"cutLength", run.cutLength},
           {"travelLength", run.travelLength},
           {"cutTime", run.cutTime},
           {"travelTime", run.travelTime},
           {"pierceTime", run.pierceTime},
           {"count", run.count},
           {"breaks", run.breaks},
           {"longTravels", longTravels},
           {"longTravelIndexes", run.longTravels},
           {"longThreshold", run.longThreshold},
           {"travelRatio", run.travelRatio},
           {"level", run.level},
           {"verdict", run.verdict},
           {"corner", Json{{"key", run.corner->key},
                           {"label", run.corner->label},
                           {"right", run.corner->right},
                           {"top", run.corner->top},
                           {"origin", run.origin}}},
           {"origin", run.origin},
           {"start", run.start},
           {"startMachine", run.startMachine},
           {"feed", run.feed},
           {"rapidFeed", run.rapidFeed},
           {"pierceSeconds", run.pierceSeconds}};
}

void to_json(Json& j, const LegPosition& p) {
  j = Json{{"index", p.index}, {"progress", p.progress}, {"at", p.at}};
  // Only cut positions have a cutProgress, so rapid positions omit the key.
  if (p.cutProgress) j["cutProgress"] = *p.cutProgress;
}

}  // namespace sm::machine
