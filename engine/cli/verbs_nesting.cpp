// Nesting verbs: nest <project>, check-layout <project>, duct-set <n>.
#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cli_input.hpp"
#include "entries.hpp"
#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/nesting/auto_nest.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"
#include "verbs.hpp"

namespace sm::cli {
namespace {

using Json = nlohmann::json;
using namespace sm::nesting;

// Items are split on commas, each one a strict number, and appended to out. "0,90," yields [0, 90]
// because getline produces no item after the final comma; an empty string yields nothing and is
// refused.
bool parseRotations(const std::string& s, std::vector<double>& out) {
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) {
    const auto a = strictNumber(item);
    if (!a) return false;
    out.push_back(*a);
  }
  return !out.empty();
}

// "0,2,...": lane indices, each a strict number; the engine checks them.
bool parseLanes(const std::string& s, std::vector<double>& out) { return parseRotations(s, out); }

// "WxH", each side a strict length above 0.
bool parseSheet(const std::string& s, std::pair<double, double>& out) {
  // Splits at the first 'x': "1500x3000" gives 1500 by 3000. Both sides must pass lengthOption and
  // be above 0.
  const auto x = s.find('x');
  return x != std::string::npos && lengthOption(s.substr(0, x), out.first) &&
         lengthOption(s.substr(x + 1), out.second) && out.first > 0 && out.second > 0;
}

constexpr const char* NEST_USAGE =
    "usage: sheetmetal-cli nest <project> [--sheet WxH] [--gap g] [--margin m] [--rotations a,b,...] "
    "[--passes p] [--budget ms] [--threads t] [--lanes a,b,...]\n"
    "  --threads: lanes and passes side by side (default: the machine's cores, up to 8);\n"
    "             the layout does not depend on it\n"
    "  --lanes:   the search lanes to run (default: all); the result names the winning lane and its rank\n";

// Threads when none are asked for: the layout is the same on any count.
constexpr unsigned MOST_DEFAULT_THREADS = 8;

// hardware_concurrency may report 0, so the result is clamped to the range 1 to 8. For example, 16
// cores gives 8 and 0 gives 1.
double defaultThreads() {
  return std::max(1U, std::min(MOST_DEFAULT_THREADS, std::thread::hardware_concurrency()));
}

// The engine's answer to reading a project file's bytes, handed over as
// the page hands them, so both refuse the same files.
Json deserialized(std::string bytes) {
  // A successful answer carries a handle to the engine-side layout, which the caller must release
  // with nesting.free.
  return Json::parse(api::callBytesEntry("nesting.deserializeBytes", "{}", std::move(bytes)));
}

int nestVerb(const Args& args) {
  // args[0] is the project path; the options follow it in name/value pairs.
  if (args.empty()) return std::cerr << NEST_USAGE, 2;
  Json options = Json{{"threads", defaultThreads()}};
  std::optional<std::pair<double, double>> sheetSize;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Every option takes a value, so an option left without one at the end refuses the line.
    if (i + 1 >= args.size()) return std::cerr << NEST_USAGE, 2;
    const std::string& v = args[++i];
    // Declared inside the loop so each option starts with an empty r; parseRotations only appends.
    double n;
    std::pair<double, double> sheet;
    std::vector<double> r;
    if (a == "--sheet") {
      if (!parseSheet(v, sheet)) return std::cerr << badNumberMessage(a, v) << "\n", 2;
      sheetSize = sheet;
    } else if (a == "--gap" || a == "--margin" || a == "--passes" || a == "--threads") {
      if (!lengthOption(v, n)) return std::cerr << badNumberMessage(a, v) << "\n", 2;
      // substr(2) turns "--gap" into the key "gap"; --threads replaces the default count.
      options[a.substr(2)] = n;
    } else if (a == "--budget") {
      if (!lengthOption(v, n)) return std::cerr << badNumberMessage(a, v) << "\n", 2;
      options["budgetMs"] = n;
    } else if (a == "--rotations") {
      if (!parseRotations(v, r)) return std::cerr << badNumberMessage(a, v) << "\n", 2;
      options["rotations"] = r;
    } else if (a == "--lanes") {
      if (!parseLanes(v, r)) return std::cerr << badNumberMessage(a, v) << "\n", 2;
      options["lanes"] = r;
    } else {
      return std::cerr << NEST_USAGE, 2;
    }
  }
  std::string message;
  // The file is read only after all options pass, so a bad option exits with status 2 before any
  // file is opened.
  auto text = readProjectFile(args[0], message);
  if (!text) return std::cerr << message << "\n", 1;
  const Json opened = deserialized(std::move(*text));
  // Prints the whole answer, unlike check-layout, which prints only its message.
  if (!opened["ok"].get<bool>()) return std::cerr << opened.dump() << "\n", 1;
  const int handle = opened["value"]["handle"].get<int>();
  int code = 0;
  if (sheetSize)
    api::callEntry(
        "nesting.setStock",
        Json{{"handle", handle}, {"width", sheetSize->first}, {"height", sheetSize->second}}.dump());
  const Json result =
      Json::parse(api::callEntry("nesting.autoNest", Json{{"handle", handle}, {"options", options}}.dump()));
  // The nesting answer goes to stderr so that stdout carries only the project text.
  std::cerr << result.dump() << "\n";
  if (result["ok"].get<bool>()) {
    // The text as it is: escaping a duct set's 15 MB into an answer and
    // reading it back out took longer than writing it.
    const std::string written = api::callEntryText("nesting.serialize", Json{{"handle", handle}}.dump());
    // The text entry prefixes success with '=', and the bytes after it are written raw. Any other
    // text is the refusal and gives status 1.
    if (written.rfind('=', 0) == 0)
      std::cout.write(written.data() + 1, static_cast<std::streamsize>(written.size() - 1));
    else
      code = (std::cerr << written << "\n", 1);
  } else {
    code = 1;
  }
  // Reached on every path after the open succeeded, including a failed nest, so the handle is
  // always freed.
  api::callEntry("nesting.free", Json{{"handle", handle}}.dump());
  return code;
}

int checkLayoutVerb(const Args& args) {
  if (args.size() != 1) return std::cerr << "usage: sheetmetal-cli check-layout <project>\n", 2;
  std::string message;
  auto text = readProjectFile(args[0], message);
  if (!text) return std::cerr << message << "\n", 1;
  const Json opened = deserialized(std::move(*text));
  if (!opened["ok"].get<bool>()) return std::cerr << opened["message"].get<std::string>() << "\n", 1;
  // The same handle object is reused for the validation call and for the free that follows.
  const Json h{{"handle", opened["value"]["handle"]}};
  const Json answer = Json::parse(api::callEntry("nesting.validateCutLayout", h.dump()));
  std::cout << answer.dump() << "\n";
  api::callEntry("nesting.free", h.dump());
  // The answer is printed in either case; the exit status follows its ok flag.
  return answer["ok"].get<bool>() ? 0 : 1;
}

}  // namespace

int ductSetVerb(const Args& args);  // verbs_duct_set.cpp
// flatSetVerb and squaresVerb are defined in verbs_flat_set.cpp.
int flatSetVerb(const Args& args);  // verbs_flat_set.cpp
int squaresVerb(const Args& args);  // verbs_flat_set.cpp

// The order of push_back calls sets the order of these verbs in the help listing.
void addNestingVerbs(std::vector<Verb>& v) {
  v.push_back({"nest",
               "nest <project> [--sheet WxH] [--gap g] [--margin m] [--rotations a,b] [--lanes a,b] "
               "[--threads t]   nest a project (the layout does not depend on the threads)",
               nestVerb});
  v.push_back(
      {"check-layout", "check-layout <project>     validate a project's cut layout", checkLayoutVerb});
  v.push_back({"duct-set", "duct-set <n>               a project of n mixed catalogue parts", ductSetVerb});
  v.push_back({"flat-set", "flat-set <n>               a project of n mixed flat parts", flatSetVerb});
  v.push_back({"squares", "squares <n> <side>         a project of n equal squares", squaresVerb});
}

}  // namespace sm::cli
