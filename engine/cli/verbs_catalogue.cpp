// Catalogue verbs: catalogue, fields <k>, run <k>. Each builds the boundary
// request from its arguments and prints the engine's JSON answer.
#include <iostream>
#include <nlohmann/json.hpp>

#include "verbs.hpp"

namespace sm::cli {
namespace {

using Json = nlohmann::json;

// <k> [--unit cm|mm] [--machining MANUAL|AUTO] [id=text ...]
bool componentRequest(const Args& args, bool withMachining, Json& req) {
  // Without a component key there is nothing to request, so callers print their usage line.
  if (args.empty()) return false;
  req = {{"k", args[0]}, {"vals", Json::object()}};
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option with no value after it falls through to the key=value test; having no '=', it
    // refuses the line.
    if (a == "--unit" && i + 1 < args.size()) {
      req["unit"] = args[++i];
    } else if (withMachining && a == "--machining" && i + 1 < args.size()) {
      req["machining"] = args[++i];
    } else if (auto eq = a.find('='); eq != std::string::npos && eq > 0) {
      req["vals"][a.substr(0, eq)] = a.substr(eq + 1);
    } else {
      return false;
    }
  }
  return true;
}

int catalogueVerb(const Args& args) {
  // Takes no arguments; any extra word is a usage error with status 2.
  if (!args.empty()) return std::cerr << "usage: sheetmetal-cli catalogue\n", 2;
  return printAnswer("catalogue", "{}");
}

int fieldsVerb(const Args& args) {
  Json req;
  if (!componentRequest(args, false, req))
    return std::cerr << "usage: sheetmetal-cli fields <k> [--unit cm|mm] [id=text ...]\n", 2;
  return printAnswer("fields", req.dump());
}

int runVerb(const Args& args) {
  Json req;
  if (!componentRequest(args, true, req))
    return std::cerr
               << "usage: sheetmetal-cli run <k> [--unit cm|mm] [--machining MANUAL|AUTO] [id=text ...]\n",
           2;
  return printAnswer("run", req.dump());
}

}  // namespace

void addCatalogueVerbs(std::vector<Verb>& v) {
  // The usage listing prints each usage string as it stands, so the spacing inside it is what
  // lines up the descriptions.
  v.push_back({"catalogue", "catalogue                  the families and component pages", catalogueVerb});
  v.push_back({"fields", "fields <k> [--unit cm|mm] [id=text ...]   fields, modes and steps", fieldsVerb});
  v.push_back({"run", "run <k> [--unit cm|mm] [--machining MANUAL|AUTO] [id=text ...]   one run", runVerb});
}

}  // namespace sm::cli
