// Layout editing entry points. Each edit runs on a copy of the layout and
// replaces it only on success, so a refused edit leaves nothing behind.
#include <cmath>

#include "entries.hpp"
#include "json_args.hpp"
#include "layout_handles.hpp"
#include "sheetmetal/nesting/part_json.hpp"
#include "sheetmetal/nesting/editing.hpp"
#include "sheetmetal/nesting/editing_json.hpp"
#include "sheetmetal/nesting/nest_json.hpp"
#include "sheetmetal/sheet/geometry_json.hpp"

namespace sm::api {
namespace {

using namespace sm::nesting;

constexpr const char* MISSING_INSTANCE_ID = "缺少新构件实例编号";

// The edit works on a full copy. If edit throws, the move below never runs and the stored layout
// keeps its old state. Whatever edit returns becomes the entry's answer.
template <typename Edit>
auto onCopy(const Json& args, Edit edit) {
  NestingLayout& layout = layoutByHandle(args.value("handle", Json()));
  NestingLayout trial = layout;
  auto result = edit(trial);
  layout = std::move(trial);
  return result;
}

// A missing or non-string value gives an empty string instead of an error, and the edit receives
// that.
std::string textOf(const Json& args, const char* key) {
  const auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The fallback applies only when numberOrNan yields no value.
double numberOr(const Json& obj, const char* key, double fallback) {
  return numberOrNan(obj, key).value_or(fallback);
}

Json optionsOf(const Json& args) { return args.value("options", Json::object()); }

// A missing line field becomes NaN rather than a usable zero.
CutLine lineArg(const Json& args) {
  const Json line = args.value("line", Json::object());
  return {numberOr(line, "x", NAN), numberOr(line, "y", NAN), numberOr(line, "angle", NAN)};
}

Json applyInPlaceEntry(const Json& args) {
  return onCopy(args, [&](NestingLayout& l) {
    return partJson(applyInPlace(l, textOf(args, "id"), args.value("patch", Json::object())));
  });
}

Json rotateInPlaceEntry(const Json& args) {
  return onCopy(args, [&](NestingLayout& l) {
    return partJson(rotateInPlace(l, textOf(args, "id"), numberOr(args, "angle", NAN)));
  });
}

Json mirrorInPlaceEntry(const Json& args) {
  return onCopy(args, [&](NestingLayout& l) {
    return partJson(mirrorInPlace(l, textOf(args, "id"), textOf(args, "axis")));
  });
}

Json joinCommonEdgesEntry(const Json& args) {
  std::vector<std::string> ids;
  // Non-string ids are skipped without error. The list is gathered before the copy is made.
  for (const auto& id : args.value("ids", Json::array()))
    if (id.is_string()) ids.push_back(id.get<std::string>());
  return onCopy(args, [&](NestingLayout& l) { return Json(joinCommonEdges(l, ids)); });
}

Json duplicateUpEntry(const Json& args) {
  return onCopy(args, [&](NestingLayout& l) {
    // The gap goes through as numberOrNan gives it, with no fallback applied here.
    const CopyResult r = duplicateUp(l, textOf(args, "id"), {numberOrNan(optionsOf(args), "gap")});
    Json j{{"partId", r.partId}, {"placed", r.placed}};
    // reason appears in the answer only when the result carries one.
    if (r.reason) j["reason"] = *r.reason;
    return j;
  });
}

Json closeOpenContoursEntry(const Json& args) {
  return onCopy(args, [&](NestingLayout& l) {
    const CloseResult r = closeOpenContours(l, numberOr(optionsOf(args), "tolerance", 1));
    return finiteAnswer(Json{{"closed", r.closed}, {"remaining", openPathsJson(r.remaining)}});
  });
}

Json optimizeForCamEntry(const Json& args) {
  const Json o = optionsOf(args);
  // The is_object guard keeps value() from being called on a non-object options. The feature stays
  // on unless the value is exactly false, so 0 or "no" still enable it.
  OptimizeOptions options{numberOr(o, "tolerance", 1),
                          o.is_object() ? o.value("enableCommonEdge", Json(true)) != false : true};
  return onCopy(args, [&](NestingLayout& l) {
    return finiteAnswer(optimizeReportJson(optimizeForCam(l, options)));
  });
}

// Instance ids are random and made by the page; one is used per copy of a single-piece set.
Json repeatEntry(const Json& args) {
  const Json o = optionsOf(args);
  // count has no usable default (NaN), while columns defaults to 1 and both steps to 0.
  const RepeatOptions options{numberOr(o, "count", NAN), numberOr(o, "columns", 1), numberOr(o, "stepX", 0),
                              numberOr(o, "stepY", 0)};
  const Json ids = args.value("instanceIds", Json::array());
  size_t next = 0;
  // Each call takes the next id in order. Running past the list, a non-array list, or a non-string
  // or empty entry throws. Because that happens inside onCopy, the stored layout is left
  // unchanged.
  auto newId = [&]() -> std::string {
    if (!ids.is_array() || next >= ids.size() || !ids[next].is_string() ||
        ids[next].get<std::string>().empty())
      throw RequestError(MISSING_INSTANCE_ID);
    return ids[next++].get<std::string>();
  };
  return onCopy(args, [&](NestingLayout& l) {
    Json out = Json::array();
    for (const auto& p : repeat(l, textOf(args, "id"), options, newId)) out.push_back(partJson(p));
    return finiteAnswer(out);
  });
}

Json splitEntry(const Json& args) {
  return onCopy(args, [&](NestingLayout& l) {
    Json out = Json::array();
    for (const auto& p : split(l, textOf(args, "id"), lineArg(args))) out.push_back(partJson(p));
    return finiteAnswer(out);
  });
}

Json splitGeometryEntry(const Json& args) {
  // Works only on entities sent in the request, with no layout handle and no onCopy.
  const auto entities = args.value("entities", Json::array()).get<std::vector<sheet::SheetEntity>>();
  const SplitSides sides = splitGeometry(entities, lineArg(args));
  // The answer is a two-element array holding side a, then side b.
  return finiteAnswer(Json::array({sides.a, sides.b}));
}

Json commonEdgesEntry(const Json& args) {
  const double tolerance = numberOr(args, "tolerance", 1e-6);
  Json out = Json::array();
  // Reads the stored layout directly rather than through onCopy. The tolerance defaults to 1e-6.
  for (const auto& e : commonEdges(layoutByHandle(args.value("handle", Json())), tolerance))
    out.push_back({{"a", e.a}, {"b", e.b}, {"edge", {e.edgeStart, e.edgeEnd}}, {"segment", e.segment}});
  return finiteAnswer(out);
}

Json splitSetsToStockEntry(const Json& args) {
  const Json o = optionsOf(args);
  SplitSetsOptions options;
  options.gap = numberOrNan(o, "gap");
  // Non-number angles become NaN so later angles keep their positions. An absent or non-array list
  // leaves options.rotations as default-built.
  if (o.is_object() && o.contains("rotations") && o["rotations"].is_array()) {
    std::vector<double> angles;
    for (const auto& a : o["rotations"]) angles.push_back(a.is_number() ? a.get<double>() : NAN);
    options.rotations = angles;
  }
  return onCopy(args, [&](NestingLayout& l) {
    const SplitSetsReport r = splitSetsToStock(l, options);
    Json oversize = Json::array();
    for (const auto& p : r.oversize)
      oversize.push_back({{"label", p.label}, {"page", p.page}, {"width", p.width}});
    Json j{{"splits", r.splits}, {"ranges", r.ranges}, {"oversize", oversize}, {"touching", r.touching}};
    // shelf is written only when set, never as false.
    if (r.shelf) j["shelf"] = true;
    return finiteAnswer(j);
  });
}

}  // namespace

void addEditingEntries(EntryTable& t) {
  t["nesting.applyInPlace"] = applyInPlaceEntry;
  t["nesting.rotateInPlace"] = rotateInPlaceEntry;
  t["nesting.mirrorInPlace"] = mirrorInPlaceEntry;
  t["nesting.joinCommonEdges"] = joinCommonEdgesEntry;
  t["nesting.duplicateUp"] = duplicateUpEntry;
  t["nesting.closeOpenContours"] = closeOpenContoursEntry;
  t["nesting.optimizeForCam"] = optimizeForCamEntry;
  t["nesting.repeat"] = repeatEntry;
  t["nesting.split"] = splitEntry;
  t["nesting.splitGeometry"] = splitGeometryEntry;
  t["nesting.commonEdges"] = commonEdgesEntry;
  t["nesting.splitSetsToStock"] = splitSetsToStockEntry;
}

}  // namespace sm::api
