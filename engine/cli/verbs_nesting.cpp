// Nesting verbs: nest <project>, check-layout <project>, duct-set <n>.
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "entries.hpp"
#include "sheetmetal/nesting/auto_nest.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"
#include "sheetmetal/nesting/project_file.hpp"
#include "verbs.hpp"

namespace sm::cli {
namespace {

using Json = nlohmann::json;
using namespace sm::nesting;

bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

bool parseNumber(const std::string& s, double& out) {
  size_t used = 0;
  try {
    out = std::stod(s, &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == s.size();
}

bool parseRotations(const std::string& s, std::vector<double>& out) {
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) {
    double a;
    if (!parseNumber(item, a)) return false;
    out.push_back(a);
  }
  return !out.empty();
}

constexpr const char* NEST_USAGE =
    "usage: sheetmetal-cli nest <project> [--sheet WxH] [--gap g] [--margin m] [--rotations a,b,...] "
    "[--passes p] [--threads t]\n";

// Project text to stdout, the NestResult to stderr.
int nestVerb(const Args& args) {
  if (args.empty()) return std::cerr << NEST_USAGE, 2;
  std::string text;
  if (!readFile(args[0], text)) return std::cerr << "cannot read " << args[0] << "\n", 1;
  Json options = Json::object();
  std::optional<std::pair<double, double>> sheetSize;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (i + 1 >= args.size()) return std::cerr << NEST_USAGE, 2;
    const std::string& v = args[++i];
    double n;
    if (a == "--sheet") {
      const auto x = v.find('x');
      double w, h;
      if (x == std::string::npos || !parseNumber(v.substr(0, x), w) || !parseNumber(v.substr(x + 1), h))
        return std::cerr << NEST_USAGE, 2;
      sheetSize = {w, h};
    } else if ((a == "--gap" || a == "--margin" || a == "--passes" || a == "--threads") &&
               parseNumber(v, n)) {
      options[a.substr(2)] = n;
    } else if (a == "--rotations") {
      std::vector<double> r;
      if (!parseRotations(v, r)) return std::cerr << NEST_USAGE, 2;
      options["rotations"] = r;
    } else {
      return std::cerr << NEST_USAGE, 2;
    }
  }
  const Json opened = Json::parse(api::callEntry("nesting.deserialize", Json{{"text", text}}.dump()));
  if (!opened["ok"].get<bool>()) return std::cerr << opened.dump() << "\n", 1;
  const int handle = opened["value"]["handle"].get<int>();
  int code = 0;
  if (sheetSize)
    api::callEntry(
        "nesting.setStock",
        Json{{"handle", handle}, {"width", sheetSize->first}, {"height", sheetSize->second}}.dump());
  const Json result =
      Json::parse(api::callEntry("nesting.autoNest", Json{{"handle", handle}, {"options", options}}.dump()));
  std::cerr << result.dump() << "\n";
  if (result["ok"].get<bool>()) {
    const Json written = Json::parse(api::callEntry("nesting.serialize", Json{{"handle", handle}}.dump()));
    if (written["ok"].get<bool>())
      std::cout << written["value"].get<std::string>();
    else
      code = (std::cerr << written.dump() << "\n", 1);
  } else {
    code = 1;
  }
  api::callEntry("nesting.free", Json{{"handle", handle}}.dump());
  return code;
}

int checkLayoutVerb(const Args& args) {
  if (args.size() != 1) return std::cerr << "usage: sheetmetal-cli check-layout <project>\n", 2;
  std::string text;
  if (!readFile(args[0], text)) return std::cerr << "cannot read " << args[0] << "\n", 1;
  const Json opened = Json::parse(api::callEntry("nesting.deserialize", Json{{"text", text}}.dump()));
  if (!opened["ok"].get<bool>()) return std::cout << opened.dump() << "\n", 1;
  const Json h{{"handle", opened["value"]["handle"]}};
  const Json answer = Json::parse(api::callEntry("nesting.validateCutLayout", h.dump()));
  std::cout << answer.dump() << "\n";
  api::callEntry("nesting.free", h.dump());
  return answer["ok"].get<bool>() ? 0 : 1;
}

}  // namespace

int ductSetVerb(const Args& args);  // verbs_duct_set.cpp
int flatSetVerb(const Args& args);  // verbs_flat_set.cpp
int squaresVerb(const Args& args);  // verbs_flat_set.cpp

void addNestingVerbs(std::vector<Verb>& v) {
  v.push_back({"nest",
               "nest <project> [--sheet WxH] [--gap g] [--margin m] [--rotations a,b]   nest a project",
               nestVerb});
  v.push_back(
      {"check-layout", "check-layout <project>     validate a project's cut layout", checkLayoutVerb});
  v.push_back({"duct-set", "duct-set <n>               a project of n mixed catalogue parts", ductSetVerb});
  v.push_back({"flat-set", "flat-set <n>               a project of n mixed flat parts", flatSetVerb});
  v.push_back({"squares", "squares <n> <side>         a project of n equal squares", squaresVerb});
}

}  // namespace sm::cli
