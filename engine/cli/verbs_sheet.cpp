// Sheet verbs: dxf <k>, svg <k> (the automatic-mode export of a component at
// the given texts, written as is) and paths <layout.json> (ordered paths).
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "../wasm/entries.hpp"
#include "cli_input.hpp"
#include "sheetmetal/machine/project_file.hpp"
#include "verbs.hpp"

namespace sm::cli {
namespace {

using Json = nlohmann::json;

// <k> [--unit cm|mm] [id=text ...]
bool componentArgs(const Args& args, Json& req) {
  if (args.empty()) return false;
  req = {{"k", args[0]}, {"vals", Json::object()}};
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--unit" && i + 1 < args.size())
      req["unit"] = args[++i];
    else if (auto eq = a.find('='); eq != std::string::npos && eq > 0)
      req["vals"][a.substr(0, eq)] = a.substr(eq + 1);
    else
      return false;
  }
  return true;
}

// The text itself on success; the refusal on stderr and exit code 1.
int printText(const std::string& entry, const Json& req) {
  const Json answer = Json::parse(sm::api::callEntry(entry, req.dump()));
  if (!answer["ok"].get<bool>()) {
    std::cerr << answer["message"].get<std::string>() << "\n";
    return 1;
  }
  std::cout << answer["value"].get<std::string>();
  return 0;
}

int exportVerb(const Args& args, const char* name, const char* entry) {
  Json req;
  if (!componentArgs(args, req))
    return std::cerr << "usage: sheetmetal-cli " << name << " <k> [--unit cm|mm] [id=text ...]\n", 2;
  return printText(entry, req);
}

// The layout a paths file holds, read under the project file's limits;
// anything but an object with a `placed` list (a nesting project, say) is
// another kind of file and refused.
std::optional<Json> pathsLayout(const std::string& path, std::string& message) {
  auto text = readProjectFile(path, message);
  if (!text) return std::nullopt;
  nesting::OrderedJson doc;
  try {
    doc = nesting::parseProjectJson(*text);
  } catch (const std::exception& e) {
    return message = api::reportedMessage(e), std::nullopt;
  }
  if (!doc.is_object() || !doc.contains("placed") || !doc["placed"].is_array())
    return message = fileRefusal(NOT_PATHS_LAYOUT, path), std::nullopt;
  return Json(doc);
}

int pathsVerb(const Args& args) {
  if (args.size() != 1) return std::cerr << "usage: sheetmetal-cli paths <layout.json>\n", 2;
  std::string message;
  const auto layout = pathsLayout(args[0], message);
  if (!layout) return std::cerr << message << "\n", 1;
  const Json req = {{"layout", *layout}, {"config", layout->value("config", Json::object())}};
  std::string request;
  try {
    request = req.dump();
  } catch (const Json::type_error&) {  // a lone surrogate an escape carried
    return std::cerr << fileRefusal(TEXT_NOT_UNICODE, args[0]) << "\n", 1;
  }
  const std::string answer = sm::api::callEntry("sheet.orderedPaths", request);
  const Json parsed = Json::parse(answer);
  if (!parsed["ok"].get<bool>()) return std::cerr << parsed["message"].get<std::string>() << "\n", 1;
  std::cout << answer << "\n";
  return 0;
}

}  // namespace

void addSheetVerbs(std::vector<Verb>& v) {
  v.push_back({"dxf", "dxf <k> [--unit cm|mm] [id=text ...]   automatic-mode component DXF",
               [](const Args& a) { return exportVerb(a, "dxf", "sheet.componentDxf"); }});
  v.push_back({"svg", "svg <k> [--unit cm|mm] [id=text ...]   automatic-mode component SVG",
               [](const Args& a) { return exportVerb(a, "svg", "sheet.componentSvg"); }});
  v.push_back({"paths", "paths <layout.json>        ordered cutting paths of a layout", pathsVerb});
}

}  // namespace sm::cli
