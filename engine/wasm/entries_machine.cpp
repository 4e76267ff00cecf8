// Machine output entry points: configuration, post-processors, trial run.
#include "entries.hpp"
#include "json_args.hpp"
#include "sheetmetal/machine/machine_config.hpp"
#include "sheetmetal/machine/postprocessors.hpp"
#include "sheetmetal/machine/trial_run_json.hpp"
#include "sheetmetal/sheet/geometry_json.hpp"

namespace sm::api {
namespace {

using namespace sm::machine;

// Ordered pairs: the boundary's objects are sorted by key, and a stored
// configuration keeps its own field order.
Json configEntry(const Json& args) {
  const MachineConfig c = machineConfig(args.contains("source") ? args["source"] : Json(),
                                        args.value("postprocessorsLoaded", true));
  Json fields = Json::array();
  for (auto& [key, value] : storedFields(c)) fields.push_back(Json::array({key, value}));
  return Json{{"fields", fields}};
}

Json customProfileEntry(const Json& args) {
  return profileJson(customProfile(args.contains("value") ? args["value"] : Json()));
}

Json profilesEntry(const Json&) {
  Json out = Json::array();
  for (const auto& b : builtinProfiles()) {
    const PostprocessorProfile& p = b.profile;
    Json profile{{"name", p.name}, {"machineType", p.machineType}, {"on", p.on},
                 {"off", p.off},   {"header", p.header},           {"end", p.end}};
    if (!p.dialect.empty()) profile["dialect"] = p.dialect;
    out.push_back(Json::array({b.id, profile}));
  }
  return out;
}

std::vector<sheet::CutPath> pathsArg(const Json& args) {
  const auto it = args.find("paths");
  if (it == args.end() || !it->is_array()) return {};
  return it->get<std::vector<sheet::CutPath>>();
}

Json programEntry(const Json& args) {
  return program(pathsArg(args), args.contains("config") ? args["config"] : Json::object());
}

// Runs being played back live here, so that a frame sends a time and gets a
// point instead of resending the whole run. The page frees each handle.
struct RunTable {
  std::map<int, TrialRun> runs;
  int next = 1;
  int add(TrialRun run) {
    runs.emplace(next, std::move(run));
    return next++;
  }
  const TrialRun& at(const Json& args) const {
    const auto it = runs.find(static_cast<int>(argCount(args, "handle", 0)));
    if (it == runs.end()) throw std::runtime_error("试运行没有可播放的路径");
    return it->second;
  }
};

RunTable& runTable() {
  static RunTable table;
  return table;
}

TrialRequest trialRequest(const Json& args) {
  TrialRequest r;
  r.paths = pathsArg(args);
  r.stock = args.value("stock", Json::object());
  r.startCorner = args.value("startCorner", Json());
  r.feed = args.value("feed", Json());
  r.rapidFeed = args.value("rapidFeed", Json());
  r.pierceSeconds = args.value("pierceSeconds", Json());
  r.returnToOrigin = args.value("returnToOrigin", Json(false)) == true;
  return r;
}

Json trialRunEntry(const Json& args) {
  TrialRun run = buildRun(trialRequest(args));
  Json value = finiteAnswer(run);
  return Json{{"run", value}, {"handle", runTable().add(std::move(run))}};
}

// A run the page holds without a handle (built elsewhere or restored): its legs once.
Json trialAdoptEntry(const Json& args) {
  TrialRun run;
  run.legs = args.value("legs", Json::array()).get<std::vector<TrialLeg>>();
  if (!run.legs.empty()) run.total = run.legs.back().endTime;
  return Json{{"handle", runTable().add(std::move(run))}};
}

Json trialLegAtEntry(const Json& args) {
  return finiteAnswer(legAt(runTable().at(args), argNumber(args, "time", 0)));
}

Json trialReleaseEntry(const Json& args) {
  return runTable().runs.erase(static_cast<int>(argCount(args, "handle", 0))) > 0;
}

Json pointOnEntry(const Json& args) {
  const auto segs = args.value("segments", Json::array()).get<std::vector<sheet::PathSegment>>();
  return finiteAnswer(pointOn(segs, argNumber(args, "distance", 0)));
}

Json formatSecondsEntry(const Json& args) {
  const Json& s = args.value("seconds", Json());
  return formatSeconds(s.is_null() ? 0 : numberOf(s));
}

Json cornersEntry(const Json&) {
  Json out = Json::array();
  for (const auto& c : corners())
    out.push_back(Json{{"key", c.key},
                       {"label", c.label},
                       {"programLabel", c.programLabel},
                       {"right", c.right},
                       {"top", c.top},
                       {"xSign", c.xSign()},
                       {"ySign", c.ySign()}});
  return out;
}

}  // namespace

void addMachineEntries(EntryTable& t) {
  t["machine.config"] = configEntry;
  t["machine.customProfile"] = customProfileEntry;
  t["machine.profiles"] = profilesEntry;
  t["machine.program"] = programEntry;
  t["machine.corners"] = cornersEntry;
  t["machine.trialRun"] = trialRunEntry;
  t["machine.trialAdopt"] = trialAdoptEntry;
  t["machine.trialLegAt"] = trialLegAtEntry;
  t["machine.trialRelease"] = trialReleaseEntry;
  t["machine.pointOn"] = pointOnEntry;
  t["machine.formatSeconds"] = formatSecondsEntry;
}

}  // namespace sm::api
