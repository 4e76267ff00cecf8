// Machine output entry points: configuration, post-processors, trial run.
#include <optional>

#include "cut_paths_text.hpp"
#include "entries.hpp"
#include "json_args.hpp"
#include "layout_handles.hpp"
#include "sheetmetal/machine/exporters.hpp"
#include "sheetmetal/machine/machine_config.hpp"
#include "sheetmetal/machine/machine_paths.hpp"
#include "sheetmetal/machine/postprocessors.hpp"
#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/machine/trial_run_json.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"
#include "sheetmetal/sheet/geometry_json.hpp"

namespace sm::api {
namespace {

using namespace sm::machine;

// Ordered pairs: the boundary's objects are sorted by key, and a stored
// configuration keeps its own field order.
Json configEntry(const Json& args) {
  // An absent source is passed as JSON null, and postprocessorsLoaded defaults to true.
  const MachineConfig c = machineConfig(args.contains("source") ? args["source"] : Json(),
                                        args.value("postprocessorsLoaded", true));
  Json fields = Json::array();
  for (auto& [key, value] : storedFields(c)) fields.push_back(Json::array({key, value}));
  return Json{{"fields", fields}};
}

Json customProfileEntry(const Json& args) {
  // An absent value is passed as JSON null.
  return profileJson(customProfile(args.contains("value") ? args["value"] : Json()));
}

Json profilesEntry(const Json&) {
  Json out = Json::array();
  for (const auto& b : builtinProfiles()) {
    const PostprocessorProfile& p = b.profile;
    // Each built-in profile goes out as an [id, profile] pair, in the order builtinProfiles gives.
    Json profile{{"name", p.name}, {"machineType", p.machineType}, {"on", p.on},
                 {"off", p.off},   {"header", p.header},           {"end", p.end}};
    // dialect is written only when it is non-empty.
    if (!p.dialect.empty()) profile["dialect"] = p.dialect;
    out.push_back(Json::array({b.id, profile}));
  }
  return out;
}

std::vector<sheet::CutPath> pathsArg(const Json& args) {
  const auto it = args.find("paths");
  // A missing or non-array paths member gives an empty list instead of an error.
  if (it == args.end() || !it->is_array()) return {};
  return it->get<std::vector<sheet::CutPath>>();
}

// A layout held by handle ({handle}), as the nesting project file stores it
// ({project: text}), or the
// plain form {stock: {width, height}, parts: [{id, entities, transform?,
// source?}], commonEdge?, cutOrder?}. The source keeps a part in its set.
constexpr const char* NO_LAYOUT = "设备导出需要SheetGeometry或排版工程";

// Absent is no sheet; anything but a number reads as NaN, which the sheet check refuses.
double stockSide(const Json& stock, const char* key) {
  // For example, {width: 3000} alone gives width 3000 and height 0.
  return stock.is_object() && given(stock, key) ? numberOf(stock[key]) : 0;
}

nesting::NestingLayout layoutGiven(const Json& args) {
  // A project text wins over any layout member given in the same call.
  if (args.contains("project")) return nesting::deserializeProject(args.value("project", std::string()));
  const Json l = args.value("layout", Json::object());
  // With no layout at all, the default empty object yields an empty layout on a 0 by 0 stock.
  if (!l.is_object() || (l.contains("parts") && !l["parts"].is_array())) throw RequestError(NO_LAYOUT);
  const Json stock = l.value("stock", Json::object());
  nesting::NestingLayout layout(sheet::Stock{stockSide(stock, "width"), stockSide(stock, "height")});
  for (const Json& part : l.value("parts", Json::array())) {
    std::optional<std::string> id;
    if (!part.is_object()) throw RequestError(NO_LAYOUT);
    if (part.contains("id") && !part["id"].is_null())
      id = part["id"].is_string() ? part["id"].get<std::string>() : part["id"].dump();
    nesting::NestingPart& added =
        layout.addEntities(part.value("entities", Json::array()).get<std::vector<sheet::SheetEntity>>(), id);
    if (part.contains("source")) added.source = part["source"];
    // The transform is applied through added.id, the id the layout holds for the new part.
    if (part.contains("transform")) layout.apply(added.id, part["transform"].get<sheet::PartTransform>());
  }
  // Only a literal true turns common edges on; "true" or 1 leave it off.
  layout.commonEdge = l.value("commonEdge", false) == true;
  // A null cutOrder counts as absent.
  if (l.contains("cutOrder") && !l["cutOrder"].is_null()) layout.setCutOrder(l["cutOrder"]);
  return layout;
}

// A layout held by handle is read where it lives, never copied.
class LayoutArg {
 public:
  // given_ is declared before layout_, so it is built first and layout_ can refer into it. A
  // handle wins over project and layout, and then given_ stays empty.
  explicit LayoutArg(const Json& args)
      : given_(args.contains("handle") ? std::nullopt : std::optional(layoutGiven(args))),
        layout_(given_ ? *given_ : layoutByHandle(args["handle"])) {}
  // Copying is refused because layout_ may refer into the object's own given_: a copy would still
  // refer to the original's.
  LayoutArg(const LayoutArg&) = delete;
  LayoutArg& operator=(const LayoutArg&) = delete;
  operator const nesting::NestingLayout&() const { return layout_; }

 private:
  std::optional<nesting::NestingLayout> given_;
  const nesting::NestingLayout& layout_;
};

// Returning by value works despite the deleted copy because the prvalue is built in place. The
// temporary lives to the end of the full expression, so the layout reference holds for the call it
// is passed to.
LayoutArg layoutOf(const Json& args) { return LayoutArg(args); }

// An absent config gives an empty object.
Json configArg(const Json& args) { return args.contains("config") ? args["config"] : Json::object(); }

// Text entries append their cut paths to the answer string instead of returning JSON.
void compensatedPathsEntry(const Json& args, std::string& answer) {
  appendCutPaths(answer, compensatedPaths(layoutOf(args), configArg(args)));
}
void machinePathsEntry(const Json& args, std::string& answer) {
  appendCutPaths(answer, machinePaths(layoutOf(args), configArg(args)));
}
Json cleanCutPathsEntry(const Json& args) {
  // shortest defaults to SHORTEST_FRAGMENT when not given.
  return finiteAnswer(cleanCutPaths(pathsArg(args), argNumber(args, "shortest", SHORTEST_FRAGMENT)));
}
Json pathBoundsEntry(const Json& args) { return finiteAnswer(pathBounds(pathsArg(args))); }

Json machineProgramEntry(const Json& args) { return machineProgram(layoutOf(args), configArg(args)); }

Json autoDxfEntry(const Json& args) { return autoDxf(layoutOf(args), configArg(args)); }
Json laserExportEntry(const Json& args) { return laserExport(layoutOf(args), configArg(args)); }
Json plasmaExportEntry(const Json& args) { return plasmaExport(layoutOf(args), configArg(args)); }

Json exportEntry(const Json& args) {
  const DeviceProgram d = deviceExport(layoutOf(args), configArg(args));
  return Json{{"text", d.text}, {"extension", d.extension}, {"mime", d.mime}};
}

Json programEntry(const Json& args) {
  // Unlike the layout entries, this one takes the cut paths directly.
  return program(pathsArg(args), args.contains("config") ? args["config"] : Json::object());
}

// Runs being played back live here, so that a frame sends a time and gets a
// point instead of resending the whole run. The page frees each handle.
struct RunTable {
  std::map<int, TrialRun> runs;
  // Handles start at 1, so 0, the value a missing handle reads as, never names a run.
  int next = 1;
  int add(TrialRun run) {
    runs.emplace(next, std::move(run));
    // Each call returns the current handle and then advances it: 1, then 2, and so on.
    return next++;
  }
  const TrialRun& at(const Json& args) const {
    const auto it = runs.find(static_cast<int>(argCount(args, "handle", 0)));
    if (it == runs.end()) throw RequestError("试运行没有可播放的路径");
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
  // The run is turned into JSON before it is moved into the table; after the move it could no
  // longer be read.
  Json value = finiteAnswer(run);
  return Json{{"run", value}, {"handle", runTable().add(std::move(run))}};
}

// A run the page holds without a handle (built elsewhere or restored): its legs once.
Json trialAdoptEntry(const Json& args) {
  TrialRun run;
  run.legs = args.value("legs", Json::array()).get<std::vector<TrialLeg>>();
  // total is the last leg's end time; with no legs it keeps its default.
  if (!run.legs.empty()) run.total = run.legs.back().endTime;
  return Json{{"handle", runTable().add(std::move(run))}};
}

Json trialLegAtEntry(const Json& args) {
  // time defaults to 0.
  return finiteAnswer(legAt(runTable().at(args), argNumber(args, "time", 0)));
}

Json trialReleaseEntry(const Json& args) {
  // Answers true only when the handle existed, so a second release of the same handle answers
  // false.
  return runTable().runs.erase(static_cast<int>(argCount(args, "handle", 0))) > 0;
}

Json pointOnEntry(const Json& args) {
  const auto segs = args.value("segments", Json::array()).get<std::vector<sheet::PathSegment>>();
  return finiteAnswer(pointOn(segs, argNumber(args, "distance", 0)));
}

Json formatSecondsEntry(const Json& args) {
  const Json& s = args.value("seconds", Json());
  // A missing or null seconds value formats as 0.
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
  t["machine.cleanCutPaths"] = cleanCutPathsEntry;
  t["machine.pathBounds"] = pathBoundsEntry;
  t["machine.machineProgram"] = machineProgramEntry;
  t["machine.export"] = exportEntry;
  t["machine.autoDxf"] = autoDxfEntry;
  t["machine.laserExport"] = laserExportEntry;
  t["machine.plasmaExport"] = plasmaExportEntry;
  t["machine.trialRun"] = trialRunEntry;
  t["machine.trialAdopt"] = trialAdoptEntry;
  t["machine.trialLegAt"] = trialLegAtEntry;
  t["machine.trialRelease"] = trialReleaseEntry;
  t["machine.pointOn"] = pointOnEntry;
  t["machine.formatSeconds"] = formatSecondsEntry;
}

// These entries are registered in the text table because they write into the answer string instead
// of returning JSON.
void addMachineTextEntries(TextEntryTable& t) {
  t["machine.compensatedPaths"] = compensatedPathsEntry;
  t["machine.machinePaths"] = machinePathsEntry;
}

}  // namespace sm::api
