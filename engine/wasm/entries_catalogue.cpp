// Catalogue entry points (see catalogue-entries.md for the request and answer
// of each). Requests carry the component's texts, the unit and the machining
// mode; the engine keeps no page state.
#include <stdexcept>

#include "component_request.hpp"
#include "entries.hpp"
#include "json_args.hpp"
#include "sheetmetal/catalogue/catalogue.hpp"
#include "sheetmetal/catalogue/flow.hpp"
#include "sheetmetal/catalogue/units.hpp"
#include "sheetmetal/component_drawing/figure.hpp"

namespace sm::api {
namespace {

namespace cat = sm::catalogue;

// An empty mode answers JSON null instead of an empty string, so a page without a chosen mode
// reads null.
Json modeJson(const std::string& mode) { return mode.empty() ? Json() : Json(mode); }

// A missing group list (nullopt) answers null, which stays distinct from an empty array when
// groups exist but none were built.
Json groupsJson(const std::optional<cat::Groups>& gs) {
  if (!gs) return Json();
  Json a = Json::array();
  for (const auto& g : *gs) a.push_back({{"name", g.name}, {"fields", g.fields}});
  return a;
}

Json stepsJson(const std::optional<std::vector<cat::InputStep>>& ss) {
  if (!ss) return Json();
  Json a = Json::array();
  for (const auto& s : *ss) a.push_back({{"name", s.name}, {"fields", s.fields}});
  return a;
}

// Each mode becomes a three-element array [id, title, sub]. `modes` starts as a default Json,
// which is null, so a page with no modes answers null and not an empty array.
Json modesJson(const cat::PageSpec& p) {
  Json modes;
  for (const auto& m : p.modes) modes.push_back({m.id, m.title, m.sub});
  return modes;
}

// Takes no arguments. "cats" is a list of [key, title] pairs. For each page, "hideModes" and
// "ready" only report whether the page's behaviour has that function set; "ready" is true only
// when a run function exists.
Json catalogueEntry(const Json&) {
  Json cats = Json::array();
  for (const auto& c : cat::cats()) cats.push_back({c.key, c.title});
  Json pages = Json::array();
  for (const auto& p : cat::pages()) {
    pages.push_back({{"k", p.k},
                     {"name", p.name},
                     {"desc", p.desc},
                     {"cat", p.cat},
                     {"icon", p.icon},
                     {"solid", p.solid},
                     {"nestCutOnly", p.nestCutOnly},
                     {"modes", modesJson(p)},
                     {"hideModes", p.behaviour.hideModes != nullptr},
                     {"ready", p.behaviour.run != nullptr}});
  }
  return {{"cats", cats}, {"pages", pages}};
}

// A string "mode" in the request wins; any other value or a missing one falls back to
// effectiveMode for the page and request. If fieldsFor yields nothing, the request is refused with
// a RequestError naming the page.
Json fieldsEntry(const Json& args) {
  const cat::PageSpec& p = pageArg(args);
  const cat::Request rq = requestArg(args);
  const std::string mode = args.contains("mode") && args["mode"].is_string() ? args["mode"].get<std::string>()
                                                                             : cat::effectiveMode(p, rq);
  auto fields = cat::fieldsFor(p, mode, rq);
  if (!fields) throw RequestError("“" + p.name + "”的输入项还不能生成");
  Json fj = Json::array();
  std::vector<std::string> ids;
  // `fj` and `ids` are filled in the same order, and the ids of the fields actually built decide
  // the groups below.
  for (const auto& f : *fields) {
    fj.push_back(cat::fieldJson(f, rq.vals, rq.unit));
    ids.push_back(f.id);
  }
  // "issue" is null when inputIssue finds nothing; otherwise it carries the field id and its
  // message.
  auto issue = cat::inputIssue(*fields, rq.vals);
  auto gs = cat::groups(p.k, mode, ids);
  return {{"k", p.k},
          {"mode", modeJson(mode)},
          {"modes", modesJson(p)},
          {"hiddenModes", cat::hiddenModes(p, mode, rq)},
          {"fields", fj},
          {"issue", issue ? Json{{"id", issue->id}, {"message", issue->message}} : Json()},
          {"groups", groupsJson(gs)},
          {"steps", stepsJson(cat::steps(gs))}};
}

// With "view": true the answer leaves out the geometry the page's views never
// read (outlines, pieces, profiles): a large set is mostly geometry. Both
// answers refuse the same runs. The run lands in the
// figure memo: the figures a keystroke redraws next read it from there.
Json runEntry(const Json& args) {
  const cat::PageSpec& p = pageArg(args);
  const auto run = sm::drawing::memoRun(p, requestArg(args));
  // Only a boolean true asks for the view answer; a string or a number does not.
  const bool view = args.contains("view") && args["view"].is_boolean() && args["view"].get<bool>();
  // A run that already holds an error skips these checks, so both answers treat a failed run the
  // same way.
  if (view && !run->err) {
    // The geometry left out is still checked, without being built.
    if (run->profile) requireFinite(*run->profile);
    if (!cat::geometryFinite(*run)) throw RequestError(NOT_FINITE);
  }
  // Whichever form is chosen, the whole answer still passes through finiteAnswer.
  return finiteAnswer(cat::outputJson(*run, view));
}

Json convertUnitEntry(const Json& args) {
  cat::Vals vals = cat::convertUnit(valsArg(args, "vals"), unitArg(args, "from"), unitArg(args, "to"));
  return {{"vals", vals}};
}

Json valsOfEntry(const Json& args) {
  const cat::PageSpec& p = pageArg(args);
  return {{"vals", cat::valsOf(p.k, valsArg(args, "vals"), unitArg(args, "unit"))}};
}

Json applySavedValsEntry(const Json& args) {
  const cat::PageSpec& p = pageArg(args);
  return {{"vals", cat::applySavedVals(p.k, valsArg(args, "vals"), valsArg(args, "saved"))}};
}

// Without "k", only the flow keys are answered. With a page, the mode defaults to an empty string
// rather than effectiveMode as in fieldsEntry. Entries of "shown" that are not strings are dropped
// before the groups are built.
Json flowEntry(const Json& args) {
  if (!args.contains("k")) return {{"keys", cat::flowKeys()}};
  const cat::PageSpec& p = pageArg(args);
  const std::string mode =
      args.contains("mode") && args["mode"].is_string() ? args["mode"].get<std::string>() : "";
  std::vector<std::string> shown;
  if (args.contains("shown") && args["shown"].is_array())
    for (const auto& id : args["shown"])
      if (id.is_string()) shown.push_back(id.get<std::string>());
  auto gs = cat::groups(p.k, mode, shown);
  return {{"groups", groupsJson(gs)}, {"steps", stepsJson(cat::steps(gs))}};
}

}  // namespace

void addCatalogueEntries(EntryTable& t) {
  t["catalogue"] = catalogueEntry;
  t["fields"] = fieldsEntry;
  t["run"] = runEntry;
  t["convertUnit"] = convertUnitEntry;
  t["valsOf"] = valsOfEntry;
  t["applySavedVals"] = applySavedValsEntry;
  t["flow"] = flowEntry;
}

}  // namespace sm::api
