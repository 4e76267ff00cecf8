// figure <k> …: one figure of a component run, printed as SVG markup, or as
// the capture's JSON with --capture.
#include <iostream>
#include <nlohmann/json.hpp>

#include "../wasm/entries.hpp"
#include "cli_input.hpp"
#include "verbs.hpp"

namespace sm::cli {
namespace {

using Json = nlohmann::json;

constexpr const char* FIGURE_USAGE =
    "figure <k> [--unit cm|mm] [--machining MANUAL|AUTO] [--which 1|2] [--tau t] [--capture] [id=text ...]";

// False with `refusal` set for a bad number, false alone for a bad command line.
bool figureRequest(const Args& args, Json& req, std::string& refusal) {
  if (args.empty()) return false;
  Json rq = {{"k", args[0]}, {"vals", Json::object()}};
  // The outer object carries the figure options (which, tau, capture) beside the nested run
  // request, which is attached only after every argument is accepted.
  req = Json::object();
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool more = i + 1 < args.size();
    if (a == "--unit" && more) {
      rq["unit"] = args[++i];
    } else if (a == "--machining" && more) {
      rq["machining"] = args[++i];
    } else if ((a == "--which" || a == "--tau") && more) {
      // Both numeric options go through strictNumber, so "--which x" yields a specific refusal
      // rather than the generic usage line.
      const auto x = strictNumber(args[++i]);
      if (!x) return refusal = badNumberMessage(a, args[i]), false;
      // The option name without its leading dashes becomes the key: "--tau 0.5" sets req["tau"] to
      // 0.5.
      req[a.substr(2)] = *x;
    } else if (a == "--capture") {
      req["capture"] = true;
    } else if (auto eq = a.find('='); eq != std::string::npos && eq > 0) {
      rq["vals"][a.substr(0, eq)] = a.substr(eq + 1);
    } else {
      return false;
    }
  }
  req["request"] = rq;
  return true;
}

int figureVerb(const Args& args) {
  Json req;
  std::string refusal;
  // An empty refusal means the command line itself was malformed, so the usage line is printed
  // instead.
  if (!figureRequest(args, req, refusal))
    return std::cerr << (refusal.empty() ? "usage: sheetmetal-cli " + std::string(FIGURE_USAGE) : refusal)
                     << "\n",
           2;
  const Json answer = Json::parse(sm::api::callEntry("figure", req.dump()));
  // An engine refusal exits with status 1, kept apart from the 2 used for a bad command line.
  if (!answer["ok"].get<bool>()) return std::cerr << answer["message"].get<std::string>() << "\n", 1;
  const Json& v = answer["value"];
  // When the answer holds a capture, it is printed in place of the SVG text.
  if (v.contains("capture"))
    std::cout << v["capture"].dump() << "\n";
  else
    std::cout << v["svg"].get<std::string>() << "\n";
  return 0;
}

}  // namespace

void addDrawingVerbs(std::vector<Verb>& v) {
  v.push_back({"figure", std::string(FIGURE_USAGE) + "   one figure as SVG (or its capture)", figureVerb});
}

}  // namespace sm::cli
