// Machine verbs: program, machine-paths and trial, for one component in
// automatic mode or for a nesting project file (--layout FILE).
#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "../wasm/entries.hpp"
#include "cli_input.hpp"
#include "sheetmetal/machine/exporters.hpp"
#include "sheetmetal/machine/machine_config.hpp"
#include "sheetmetal/machine/machine_paths.hpp"
#include "sheetmetal/machine/postprocessors.hpp"
#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/machine/trial_run.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"
#include "sheetmetal/nesting/part_dxf.hpp"
#include "sheetmetal/sheet/geometry_json.hpp"
#include "verbs.hpp"

namespace sm::cli {
namespace {

using Json = nlohmann::json;

// Holds one parsed command line. After a successful parse, exactly one of layoutFile and
// component["k"] is set. The machine object collects configuration fields as typed: strings for
// text fields, doubles for numbers.
struct Request {
  std::string layoutFile;
  Json component;                 // {k, vals, unit}
  Json machine = Json::object();  // MachineConfig source
};

// Shared by the usage refusal and by the help line of all three machine verbs, so both always show
// the same options.
const char* const USAGE_TAIL =
    " (<k> [--unit cm|mm] [id=text ...] | --layout FILE) [--post ID] [--kerf MM] [--corner C] [--speed V]"
    " [--ij relative|absolute] [--power S --power-max S] [--<field> V ...]";

// Settings a --<field> option may give, named as the machine configuration names them.
const char* const NUMBER_FIELDS[] = {"thickness", "kerf", "speed", "power", "powerMaximum"};
// Values for these fields are stored as the raw argument text; nothing checks them until
// machineConfig reads the request in options().
const char* const TEXT_FIELDS[] = {"machineType",    "material",    "laserSource",  "postprocessor",
                                   "fileExtension",  "openPathPolicy", "startCorner", "arcCenterMode"};

// A linear search over a fixed name array whose size N is deduced from the array, so adding a name
// needs no other change.
template <size_t N>
bool named(const char* const (&names)[N], const std::string& key) {
  return std::find(std::begin(names), std::end(names), key) != std::end(names);
}

// False with `refusal` set for a bad number, false alone for a bad command line.
bool parse(const Args& args, Request& r, std::string& refusal) {
  // Resets the component to an empty vals object; "unit" and "k" appear only if the command line
  // gives them.
  r.component = {{"vals", Json::object()}};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that needs a value but comes last falls through to the later branches. For
    // example, a trailing "--layout" is not an id=text pair and starts with '-', so it reaches the
    // final refusal.
    const bool hasValue = i + 1 < args.size();
    // Short names for the common settings, else the configuration's own.
    const std::string field = a == "--corner" ? "startCorner"
                              : a == "--ij"   ? "arcCenterMode"
                              : a == "--power-max" ? "powerMaximum"
                              : a.rfind("--", 0) == 0 ? a.substr(2)
                                                      : std::string();
    // These exact options are tested before the field lookups, so their long names never reach the
    // generic --<field> path.
    if (a == "--layout" && hasValue) {
      r.layoutFile = args[++i];
    } else if (a == "--unit" && hasValue) {
      r.component["unit"] = args[++i];
    } else if (a == "--post" && hasValue) {
      // Also sets machineType to the text before the first '-': "plasma-cam-std" gives "plasma",
      // and a name without '-' is used whole. A later --machineType overrides it, because the last
      // assignment wins.
      r.machine["postprocessor"] = args[++i];
      const std::string& post = r.machine["postprocessor"].get_ref<const std::string&>();
      r.machine["machineType"] = post.substr(0, post.find('-'));
    } else if (named(TEXT_FIELDS, field) && hasValue) {
      r.machine[field] = args[++i];
    } else if (named(NUMBER_FIELDS, field) && hasValue) {
      // A value that is not a strict number refuses the whole line, and the refusal names the
      // option and the value as typed.
      const auto x = strictNumber(args[++i]);
      if (!x) return refusal = badNumberMessage(a, args[i]), false;
      r.machine[field] = *x;
    } else if (auto eq = a.find('='); eq != std::string::npos && eq > 0 && a[0] != '-') {
      r.component["vals"][a.substr(0, eq)] = a.substr(eq + 1);
    } else if (a[0] != '-' && !r.component.contains("k")) {
      r.component["k"] = a;
    } else {
      return false;
    }
  }
  // Requires either a layout file or a component, never both and never neither. For example,
  // "--layout f.json 3" is refused.
  return r.layoutFile.empty() != !r.component.contains("k");
}

// Turns readProjectFile's refusal into a RequestError, so runVerb reports it with exit status 1.
std::string readFile(const std::string& path) {
  std::string message;
  auto text = readProjectFile(path, message);
  if (!text) throw api::RequestError(message);
  return std::move(*text);
}

// The component's automatic-mode drawing as a one-part layout without a sheet.
nesting::NestingLayout componentLayout(const Json& component) {
  // The component goes through the same JSON entry as the page and comes back as an {ok, message,
  // value} answer with the DXF text in value.
  const Json answer = Json::parse(api::callEntry("sheet.componentDxf", component.dump()));
  if (!answer["ok"].get<bool>()) throw api::RequestError(answer["message"].get<std::string>());
  nesting::NestingLayout layout;
  layout.addEntities(nesting::readPartDxf(answer["value"].get<std::string>()), "sheet");
  return layout;
}

nesting::NestingLayout layoutOf(const Request& r) {
  return r.layoutFile.empty() ? componentLayout(r.component)
                              : nesting::deserializeProject(readFile(r.layoutFile));
}

// The machine settings as the exporter reads them: validated fields win.
Json options(const Request& r) {
  // Starts from the raw fields, so any field that storedFields does not return still reaches the
  // exporter. machineConfig runs inside runVerb's try, so a bad configuration exits with status 1.
  Json o = r.machine;
  for (auto& [key, value] : machine::storedFields(machine::machineConfig(r.machine))) o[key] = value;
  return o;
}

Json boxJson(const sheet::Bounds& b) {
  return {{"minX", b.minX}, {"minY", b.minY}, {"maxX", b.maxX}, {"maxY", b.maxY}};
}

// The command line read into `r`, or the exit status of its refusal.
std::optional<int> refusedCommandLine(const char* name, const Args& args, Request& r) {
  // Returns status 2 for every refusal; the number message is printed before the usage line only
  // when parse set one.
  std::string refusal;
  if (parse(args, r, refusal)) return std::nullopt;
  if (!refusal.empty()) std::cerr << refusal << "\n";
  return std::cerr << "usage: sheetmetal-cli " << name << USAGE_TAIL << "\n", 2;
}

template <class F>
int runVerb(const char* name, const Args& args, F body) {
  Request r;
  // Returns early with the refusal's status; otherwise r is filled in and the layout and options
  // are built inside the try.
  if (const auto code = refusedCommandLine(name, args, r)) return *code;
  try {
    body(layoutOf(r), options(r));
    return 0;
  } catch (const std::exception& e) {
    std::cerr << api::reportedMessage(e) << "\n";
    return 1;
  }
}

int programVerb(const Args& args) {
  Request r;
  if (const auto code = refusedCommandLine("program", args, r)) return *code;
  try {
    // Unlike the other two verbs, this one hands deviceExport the machine fields exactly as given,
    // not options(r). The program text is printed without a trailing newline.
    std::cout << machine::deviceExport(layoutOf(r), r.machine).text;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << api::reportedMessage(e) << "\n";
    return 1;
  }
}

int machinePathsVerb(const Args& args) {
  return runVerb("machine-paths", args, [](const nesting::NestingLayout& layout, const Json& o) {
    const auto paths = machine::machinePaths(layout, o);
    // Prints one JSON line: the paths, and the bounds computed from those same paths.
    std::cout << Json{{"paths", paths}, {"bounds", machine::pathBounds(paths)}}.dump() << "\n";
  });
}

int trialVerb(const Args& args) {
  return runVerb("trial", args, [](const nesting::NestingLayout& layout, const Json& given) {
    // Without a corner the run is the page's: from the post-processor's
    // default corner, with the paths oriented from it as for the program.
    Json o = given;
    // Compares against the post-processor name; if none was given, the comparison is false and the
    // bottom-left defaults apply.
    const bool camStd = o["postprocessor"] == "plasma-cam-std";
    if (!o.contains("startCorner")) o["startCorner"] = camStd ? "top-left" : "bottom-left";
    machine::TrialRequest t;
    // Only CUT-layer paths are timed; paths on every other layer are dropped before the run is
    // built.
    for (auto& p : machine::machinePaths(layout, o))
      if (p.layer == "CUT") t.paths.push_back(std::move(p));
    // The stock is the box around the cut paths themselves, not a sheet size.
    t.stock = boxJson(machine::pathBounds(t.paths));
    t.startCorner = o["startCorner"];
    t.feed = o["speed"];
    t.pierceSeconds = 0.5;
    // Only plasma-cam-std returns to the origin, matching its top-left default corner.
    t.returnToOrigin = camStd;
    const machine::TrialRun run = machine::buildRun(t);
    std::cout << "paths " << run.count << "\ncut " << run.cutLength << " mm\ntravel " << run.travelLength
              << " mm\ntotal " << machine::formatSeconds(run.total) << "\nverdict " << run.verdict << "\n";
  });
}

}  // namespace

// Each help line is the verb name followed by USAGE_TAIL and a short description.
void addMachineVerbs(std::vector<Verb>& v) {
  v.push_back({"program", std::string("program") + USAGE_TAIL + "   device program", programVerb});
  v.push_back({"machine-paths", std::string("machine-paths") + USAGE_TAIL + "   machine paths (JSON)",
               machinePathsVerb});
  v.push_back({"trial", std::string("trial") + USAGE_TAIL + "   trial-run totals and verdict", trialVerb});
}

}  // namespace sm::cli
