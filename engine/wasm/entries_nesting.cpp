// Nesting entry points. Layouts live in the engine behind integer handles;
// the page owns each handle and frees it explicitly.
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "entries.hpp"
#include "json_args.hpp"
#include "layout_handles.hpp"
#include "preview_path_data.hpp"
#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/nesting/auto_nest.hpp"
#include "sheetmetal/nesting/editing.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"
#include "sheetmetal/nesting/nest_json.hpp"
#include "sheetmetal/nesting/nesting_session.hpp"
#include "sheetmetal/nesting/part_dxf.hpp"
#include "sheetmetal/nesting/part_json.hpp"
#include "sheetmetal/sheet/geometry_core.hpp"
#include "sheetmetal/sheet/geometry_json.hpp"

namespace sm::api {
namespace {

using namespace sm::nesting;

std::map<int, std::unique_ptr<NestingLayout>>& layouts() {
  static std::map<int, std::unique_ptr<NestingLayout>> table;
  return table;
}

constexpr const char* UNKNOWN_HANDLE = "排版布局不存在或已释放";

// What the page last read of a layout through nesting.view, so the next
// read answers only what changed since.
struct ViewBasis {
  int number = 0;
  std::vector<NestingPart> parts, tray;
};

std::map<int, ViewBasis>& viewBases() {
  static std::map<int, ViewBasis> table;
  return table;
}

}  // namespace

std::function<bool(const NestProgress&)> nestProgressReport() {
  const Progress& report = currentProgress();
  if (!report) return {};
  return [&report](const NestProgress& p) {
    return report(
        Json{{"placed", p.placed}, {"total", p.total}, {"pass", p.pass}, {"passes", p.passes}}.dump());
  };
}

NestingLayout& layoutByHandle(const Json& handle) {
  if (!handle.is_number_integer()) throw RequestError(UNKNOWN_HANDLE);
  auto found = layouts().find(handle.get<int>());
  if (found == layouts().end()) throw RequestError(UNKNOWN_HANDLE);
  return *found->second;
}

namespace {

NestingLayout& layoutArg(const Json& args) { return layoutByHandle(args.value("handle", Json())); }

Json keep(NestingLayout layout) {
  static int next = 0;
  const int handle = ++next;
  layouts()[handle] = std::make_unique<NestingLayout>(std::move(layout));
  return Json{{"handle", handle}};
}

// The text in place: a project file of tens of megabytes is not copied again.
const std::string& textArg(const Json& args, const char* key) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_string()) throw RequestError(std::string("缺少文本参数：") + key);
  return it->get_ref<const std::string&>();
}

Json createEntry(const Json& args) {
  sheet::Stock stock;
  if (args.contains("stock") && args["stock"].is_object()) {
    stock.width = argNumber(args["stock"], "width", 0);
    stock.height = argNumber(args["stock"], "height", 0);
  }
  return keep(NestingLayout(stock));
}

Json freeEntry(const Json& args) {
  layoutArg(args);
  layouts().erase(args["handle"].get<int>());
  viewBases().erase(args["handle"].get<int>());
  forgetUndoSteps(args["handle"].get<int>());
  return true;
}

Json deserializeEntry(const Json& args) { return keep(deserializeProject(textArg(args, "text"))); }
// A project file's bytes as they are: the engine's reader alone says what
// text they hold (strict UTF-8, no byte-order mark), on the page as on the
// command line.
Json deserializeBytesEntry(const Json&, std::string bytes) { return keep(deserializeProject(bytes)); }
Json serializeEntry(const Json& args) { return serializeProject(layoutArg(args)); }

std::optional<std::string> idArg(const Json& args) {
  if (!args.contains("id") || args["id"].is_null()) return std::nullopt;
  return args["id"].is_string() ? args["id"].get<std::string>() : "";
}

Json addEntitiesEntry(const Json& args) {
  NestingLayout& l = layoutArg(args);
  auto entities = args.value("entities", Json::array()).get<std::vector<sheet::SheetEntity>>();
  return partJson(l.addEntities(std::move(entities), idArg(args)));
}

// layerMap: [[layer, target]...], pairs so that every layer name is its own entry.
std::optional<sheet::DxfLayerMapping> layerMapArg(const Json& args) {
  const auto it = args.find("layerMap");
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (!it->is_array()) throw sheet::GeometryError(sheet::DXF_MAPPING_INVALID);
  sheet::DxfLayerMapping mapping;
  for (const Json& p : *it) {
    if (!p.is_array() || p.size() != 2 || !p[0].is_string())
      throw sheet::GeometryError(sheet::DXF_MAPPING_INVALID);
    // A target that is not text maps to nothing valid; the layer check names it.
    mapping.emplace_back(p[0].get<std::string>(), p[1].is_string() ? p[1].get<std::string>() : std::string());
  }
  return mapping;
}

Json addDxfEntry(const Json& args) {
  NestingLayout& l = layoutArg(args);
  const std::optional<std::string> id = idArg(args);
  if (id && (id->find_first_not_of(" \t\r\n") == std::string::npos || l.part(*id)))
    throw RequestError(PART_ID_TAKEN);
  const std::optional<sheet::DxfLayerMapping> layers = layerMapArg(args);
  return partJson(l.addEntities(readPartDxf(textArg(args, "text"), layers ? &*layers : nullptr), id));
}

Json applyEntry(const Json& args) {
  return partJson(layoutArg(args).apply(textArg(args, "id"), args.value("patch", Json::object())));
}
Json moveEntry(const Json& args) {
  return partJson(layoutArg(args).apply(
      textArg(args, "id"), Json{{"dx", args.value("dx", Json())}, {"dy", args.value("dy", Json())}}));
}
Json rotateEntry(const Json& args) {
  return partJson(layoutArg(args).apply(textArg(args, "id"), Json{{"angle", args.value("angle", Json())}}));
}
Json mirrorEntry(const Json& args) {
  return partJson(layoutArg(args).mirror(textArg(args, "id"), args.value("axis", std::string())));
}
Json removeEntry(const Json& args) {
  layoutArg(args).remove(textArg(args, "id"));
  return true;
}
Json setStockEntry(const Json& args) {
  NestingLayout& l = layoutArg(args);
  l.stock = {argNumber(args, "width"), argNumber(args, "height")};
  return true;
}
Json setCutOrderEntry(const Json& args) {
  layoutArg(args).setCutOrder(args.value("order", Json()));
  return true;
}

// The ids of the sheet's and the tray's parts, without their geometry.
Json partIdsEntry(const Json& args) {
  const NestingLayout& l = layoutArg(args);
  Json ids = Json::array();
  for (const auto& p : l.parts) ids.push_back(p.id);
  for (const auto& p : l.tray) ids.push_back(p.id);
  return ids;
}

Json stateEntry(const Json& args) {
  const NestingLayout& l = layoutArg(args);
  Json parts = Json::array(), tray = Json::array();
  for (const auto& p : l.parts) parts.push_back(partJson(p));
  for (const auto& p : l.tray) tray.push_back(partJson(p));
  return finiteAnswer(Json{{"stock", {{"width", l.stock.width}, {"height", l.stock.height}}},
                           {"gap", l.gap},
                           {"commonEdge", l.commonEdge},
                           {"machine", l.machine},
                           {"cutOrder", l.cutOrder ? Json(*l.cutOrder) : Json()},
                           {"parts", parts},
                           {"tray", tray}});
}

Json placedEntry(const Json& args) { return finiteAnswer(layoutArg(args).placed()); }

// A huge part comes to a view that asks (`entitiesLater`) without its
// entities: tens of megabytes of them would be one long parse on the page,
// which draws the part from path data and reads the entities apart
// (nesting.partEntities) only when something asks for them. With
// `entitiesLater` "many", parts new to the view that together are as large
// as a huge part all come so: a whole layout from elsewhere (an opened
// project of thousands of small parts) was one long parse the same way.
enum class EntitiesLater { never, huge, all };

size_t newPoints(const NestingLayout& l, const std::vector<NestingPart>* before,
                 const std::vector<NestingPart>* other) {
  std::set<std::string> known;
  for (const auto* list : {before, other})
    if (list)
      for (const auto& p : *list) known.insert(p.id);
  size_t points = 0;
  for (const auto* list : {&l.parts, &l.tray})
    for (const auto& p : *list)
      if (!known.count(p.id))
        for (const auto& e : *p.entities) points += e.points.size() + 1;
  return points;
}

EntitiesLater entitiesLaterArg(const Json& args, const NestingLayout& l,
                               const std::vector<NestingPart>* before,
                               const std::vector<NestingPart>* other) {
  const Json v = args.value("entitiesLater", Json());
  if (v == "many")
    return newPoints(l, before, other) > HUGE_PART_POINTS ? EntitiesLater::all : EntitiesLater::huge;
  return v == true ? EntitiesLater::huge : EntitiesLater::never;
}

// A part as the snapshot writes it; without its entities when a basis part
// has the same entity list: `entitiesOf` is its index, in the same list or,
// with `entitiesFrom` "other", in the other one (a part moved between sheet
// and tray keeps its geometry).
struct SharedEntities {
  size_t index;
  bool other;
};

Json partSince(const NestingPart& p, std::optional<SharedEntities> shared, EntitiesLater later) {
  if (!shared && (later == EntitiesLater::all || (later == EntitiesLater::huge && hugeEntities(p.entities))))
    return Json{{"part", snapshotPartJson(p, false)}, {"entitiesLater", true}};
  if (!shared) return Json{{"part", snapshotPartJson(p)}};
  Json j{{"part", snapshotPartJson(p, false)}, {"entitiesOf", shared->index}};
  if (shared->other) j["entitiesFrom"] = "other";
  return j;
}

std::map<std::string, size_t> indexById(const std::vector<NestingPart>* list) {
  std::map<std::string, size_t> at;
  if (list)
    for (size_t i = 0; i < list->size(); ++i) at.emplace((*list)[i].id, i);
  return at;
}

// A part whose only change since the basis is its pose (after "auto" or a
// move, nearly every part) comes as {posed: index} (with `posedFrom`
// "other" when it was in the other list) and its pose as numbers beside
// the answer: angle, dx, dy, mirrorX, mirrorY (1 or 0), the placement
// matrix a b c d e f, and its placed bounds minX minY maxX maxY (left out
// with `boundsLater`: the page asks nesting.placedBounds a few parts a
// task). The page builds the part from the basis one: hundreds of part
// records written and read back as JSON were most of a view read after
// "auto", and then placing every part's arcs for its bounds.
struct Poses {
  std::vector<double>& numbers;
  bool boundsLater = false;
};

bool onlyPoseChanged(const NestingPart& was, const NestingPart& now) {
  if (was.entities != now.entities) return false;
  NestingPart posed = was;
  posed.transform = now.transform;
  return samePart(posed, now);
}

// Mirror, turn, then shift, as the placed entities are made.
std::array<double, 6> placementNumbers(const sheet::PartTransform& t) {
  const sheet::Point x = sheet::rotate(sheet::Point{t.mirrorX ? -1.0 : 1.0, 0}, t.angle);
  const sheet::Point y = sheet::rotate(sheet::Point{0, t.mirrorY ? -1.0 : 1.0}, t.angle);
  return {x.x, x.y, y.x, y.y, t.dx, t.dy};
}

// False (nothing added) when a number is not finite: the JSON form then refuses it as before.
bool addPose(const NestingPart& p, Poses& poses) {
  const sheet::PartTransform& t = p.transform;
  const std::array<double, 6> m = placementNumbers(t);
  std::vector<double> pose{t.angle, t.dx, t.dy, t.mirrorX ? 1.0 : 0.0, t.mirrorY ? 1.0 : 0.0,
                           m[0],    m[1], m[2], m[3],  m[4],  m[5]};
  if (!poses.boundsLater) {
    const sheet::Bounds b = sheet::placedBounds(*p.entities, t);
    pose.insert(pose.end(), {b.minX, b.minY, b.maxX, b.maxY});
  }
  for (double v : pose)
    if (!std::isfinite(v)) return false;
  poses.numbers.insert(poses.numbers.end(), pose.begin(), pose.end());
  return true;
}

// Each part as the index of an equal part in the basis list `before`, or as
// partSince (its geometry looked up in `before`, then in `other`) with
// `more(part, answer)` adding to it; with `poses`, a part only moved comes
// as {posed} (see Poses).
template <typename More>
Json partsSince(const std::vector<NestingPart>& now, const std::vector<NestingPart>* before,
                const std::vector<NestingPart>* other, EntitiesLater entitiesLater, More more,
                Poses* poses = nullptr) {
  const std::map<std::string, size_t> at = indexById(before), atOther = indexById(other);
  Json out = Json::array();
  for (const auto& p : now) {
    const auto found = at.find(p.id);
    if (found != at.end() && samePart((*before)[found->second], p)) {
      out.push_back(found->second);
      continue;
    }
    const auto o = atOther.find(p.id);
    if (poses && found != at.end() && onlyPoseChanged((*before)[found->second], p) && addPose(p, *poses)) {
      out.push_back(Json{{"posed", found->second}});
      continue;
    }
    if (poses && found == at.end() && o != atOther.end() && onlyPoseChanged((*other)[o->second], p) &&
        addPose(p, *poses)) {
      out.push_back(Json{{"posed", o->second}, {"posedFrom", "other"}});
      continue;
    }
    std::optional<SharedEntities> shared;
    if (found != at.end() && (*before)[found->second].entities == p.entities)
      shared = SharedEntities{found->second, false};
    else if (o != atOther.end() && (*other)[o->second].entities == p.entities)
      shared = SharedEntities{o->second, true};
    Json j = partSince(p, shared, entitiesLater);
    more(p, j);
    out.push_back(std::move(j));
  }
  return out;
}

// {handle, basis} -> the layout as session.snapshot writes it, parts as
// {part, placed} (tray parts {part}); a part equal to one of the basis (the
// answer numbered `basis`, when it is the newest) comes as that one's index,
// one with the same geometry without its entities and with `entitiesOf`
// (see partSince), and with `entitiesLater` a huge part without its entities,
// marked `entitiesLater`. With `outlines` true the
// answer is what a drawing needs, not the geometry twice: a part sent with its
// entities also carries their SVG path data in its own coordinates
// (`pathData`), and a placed form is {id, bounds, source, matrix}, the SVG
// matrix [a b c d e f] that takes the part's own coordinates to the sheet. A
// moved part then costs its record and six numbers; with `poses` as well
// (and `pathsLater`), a sheet part only moved costs {posed} and its pose as
// numbers (see Poses).
Json pathDataOf(const EntityList& entities) {
  Json paths = Json::array();
  for (const auto& e : *entities) paths.push_back(sheet::svgPathData(e));
  return paths;
}

// A huge part also gets thinned path data for the preview (`previewData`).
void addPathData(const NestingLayout& l, const NestingPart& p, Json& j) {
  j["pathData"] = pathDataOf(p.entities);
  Json thin = previewPathData(p.entities, j["pathData"], previewTolerance(l, p));
  if (!thin.is_null()) j["previewData"] = std::move(thin);
}

// The same as the JSON array an outline carries.
Json placementMatrix(const sheet::PartTransform& t) {
  const std::array<double, 6> m = placementNumbers(t);
  return Json::array({m[0], m[1], m[2], m[3], m[4], m[5]});
}

// An outline's bounds come without placing the part's entities: after a
// layout from elsewhere every placed part is new to the view.
Json placedView(const NestingPart& p, bool outlines) {
  if (!outlines) return finiteAnswer(Json(NestingLayout::placedOf(p)));
  Json j{{"id", p.id},
         {"matrix", placementMatrix(p.transform)},
         {"bounds", sheet::placedBounds(*p.entities, p.transform)}};
  if (!p.source.is_null()) j["source"] = p.source;
  return finiteAnswer(std::move(j));
}

Json viewEntry(const Json& args) {
  const int handle = args.value("handle", Json()).is_number_integer() ? args["handle"].get<int>() : 0;
  const NestingLayout& l = layoutArg(args);
  ViewBasis& basis = viewBases()[handle];
  const bool known = basis.number != 0 && args.value("basis", Json()) == basis.number;
  const bool outlines = args.value("outlines", Json()) == true;
  // The page may ask for path data apart (nesting.pathData), a few parts a task.
  const bool paths = outlines && args.value("pathsLater", Json()) != true;
  const EntitiesLater later =
      entitiesLaterArg(args, l, known ? &basis.parts : nullptr, known ? &basis.tray : nullptr);
  // Poses as numbers only where the page draws from outlines and reads path data apart.
  Poses poses{answerNumbers(), args.value("boundsLater", Json()) == true};
  const bool posed = outlines && !paths && args.value("poses", Json()) == true;
  Json parts = partsSince(
      l.parts, known ? &basis.parts : nullptr, known ? &basis.tray : nullptr, later,
      [outlines, paths, &l](const NestingPart& p, Json& j) {
        j["placed"] = placedView(p, outlines);
        // Path data are sent once for each entity list the page draws.
        if (paths && (!j.contains("entitiesOf") || j.contains("entitiesFrom"))) addPathData(l, p, j);
      },
      posed ? &poses : nullptr);
  Json tray = partsSince(l.tray, known ? &basis.tray : nullptr, known ? &basis.parts : nullptr, later,
                         [](const NestingPart&, Json&) {});
  static int next = 0;
  basis = ViewBasis{++next, l.parts, l.tray};
  Json view = layoutSettingsJson(l);
  view["basis"] = basis.number;
  view["parts"] = std::move(parts);
  view["tray"] = std::move(tray);
  return view;
}

std::map<std::string, const NestingPart*> partsById(const NestingLayout& l) {
  std::map<std::string, const NestingPart*> byId;
  for (const auto* list : {&l.parts, &l.tray})
    for (const auto& p : *list) byId.emplace(p.id, &p);
  return byId;
}

// A huge part's drawing without its full path data, left for a later ask:
// the preview draws the thinned data, made without writing the full ones.
Json previewAlone(const NestingLayout& l, const NestingPart& p) {
  return Json{{"previewData", previewPathDataAlone(p.entities, previewTolerance(l, p))},
              {"pathDataLater", true}};
}

// {handle, ids, preview?, fullLater?} -> for each id, the SVG path data of
// that part's entities (sheet first, then tray) as the view sends them, or
// null for an id not there; with `preview`, {pathData, previewData?} as the
// view's members, and with `fullLater` a part the view sends without its
// entities comes as {previewData, pathDataLater: true}.
Json pathDataEntry(const Json& args) {
  const NestingLayout& l = layoutArg(args);
  const bool preview = args.value("preview", Json()) == true;
  const bool fullLater = args.value("fullLater", Json()) == true;
  const std::map<std::string, const NestingPart*> byId = partsById(l);
  Json out = Json::array();
  for (const Json& id : args.value("ids", Json::array())) {
    const auto found = id.is_string() ? byId.find(id.get<std::string>()) : byId.end();
    if (found == byId.end()) {
      out.push_back(Json());
    } else if (preview && fullLater && hugeEntities(found->second->entities)) {
      out.push_back(previewAlone(l, *found->second));
    } else if (preview) {
      Json drawn = Json::object();
      addPathData(l, *found->second, drawn);
      out.push_back(std::move(drawn));
    } else {
      out.push_back(pathDataOf(found->second->entities));
    }
  }
  return out;
}

// {handle, poses: [[id, angle, dx, dy, mirrorX, mirrorY]...]} -> for each,
// the bounds [minX, minY, maxX, maxY] of that part's entities (sheet first,
// then tray) placed in that pose, or null for an id not there: the outline
// bounds a view left out (see Poses), of the pose it answered.
Json placedBoundsEntry(const Json& args) {
  const std::map<std::string, const NestingPart*> byId = partsById(layoutArg(args));
  Json out = Json::array();
  for (const Json& pose : args.value("poses", Json::array())) {
    const bool shaped = pose.is_array() && pose.size() == 6 && pose[0].is_string() && pose[1].is_number() &&
                        pose[2].is_number() && pose[3].is_number();
    const auto found = shaped ? byId.find(pose[0].get<std::string>()) : byId.end();
    if (found == byId.end()) {
      out.push_back(Json());
      continue;
    }
    const sheet::PartTransform asked{pose[1].get<double>(), pose[4] == 1, pose[5] == 1, pose[2].get<double>(),
                                     pose[3].get<double>()};
    // The part's own pose when it is the one asked: its zeros keep their signs, which JSON loses.
    const sheet::PartTransform& own = found->second->transform;
    const bool same = own.angle == asked.angle && own.dx == asked.dx && own.dy == asked.dy &&
                      own.mirrorX == asked.mirrorX && own.mirrorY == asked.mirrorY;
    const sheet::Bounds b = sheet::placedBounds(*found->second->entities, same ? own : asked);
    out.push_back(Json::array({b.minX, b.minY, b.maxX, b.maxY}));
  }
  return finiteAnswer(std::move(out));
}

// {handle, ids} -> for each id, the bounds of that part's entities in its
// own coordinates (sheet first, then tray) as sheet.bounds answers them, or
// null for an id not there: a whole-set strip's entities need not cross.
Json ownBoundsEntry(const Json& args) {
  const std::map<std::string, const NestingPart*> byId = partsById(layoutArg(args));
  Json out = Json::array();
  for (const Json& id : args.value("ids", Json::array())) {
    const auto found = id.is_string() ? byId.find(id.get<std::string>()) : byId.end();
    out.push_back(found == byId.end() ? Json() : Json(sheet::bounds(*found->second->entities)));
  }
  return out;
}

// {handle, id} -> that part's entities (sheet first, then tray) as the view
// would have sent them, or null for an id not there.
Json partEntitiesEntry(const Json& args) {
  const std::map<std::string, const NestingPart*> byId = partsById(layoutArg(args));
  const auto found = byId.find(textArg(args, "id"));
  if (found == byId.end()) return Json();
  return snapshotPartJson(*found->second)["entities"];
}

// Reports {placed, total, pass, passes}; a stop answers {stopped: true} with the layout as it was.
Json autoNestEntry(const Json& args) {
  NestingLayout& l = layoutArg(args);
  NestOptions options = nestOptionsFromJson(args.value("options", Json::object()), l);
  options.progress = nestProgressReport();
  return finiteAnswer(nestResultJson(autoNest(l, options)));
}

// {handle, options?} -> {count}: the lanes autoNest would run for these options.
Json autoNestLanesEntry(const Json& args) {
  // Asked before the options are checked, so it answers whatever they hold.
  const NestOptions options = nestOptionsAsGiven(args.value("options", Json::object()));
  return Json{{"count", autoNestLanes(layoutArg(args), options)}};
}

Json utilizationEntry(const Json& args) {
  return finiteAnswer(utilizationJson(utilization(layoutArg(args))));
}

// {handle, count} -> how much of what checks keep per part is still to make
// after making up to `count` parts' worth of it (see warmChecks); 0 only asks.
Json warmChecksEntry(const Json& args) {
  const int count = argCount(args, "count", 0);
  return warmChecks(layoutArg(args), static_cast<size_t>(std::max(count, 0)));
}

Json placementJson(const PlacementCheck& c) {
  Json j{{"ok", c.ok}};
  if (!c.ok) j["reason"] = c.reason;
  if (!c.blocker.empty()) j["blocker"] = c.blocker;
  return j;
}

Json canPlaceEntry(const Json& args) {
  const NestingLayout& l = layoutArg(args);
  const Json options = args.value("options", Json::object());
  const double dx = numberOrNan(args, "dx").value_or(NAN), dy = numberOrNan(args, "dy").value_or(NAN);
  const PlacementCheck c =
      canPlace(l, textArg(args, "id"), dx, dy, {numberOrNan(options, "gap"), numberOrNan(options, "angle")});
  return placementJson(c);
}

// A layout by handle, or a project text read for this one call (so the native
// command line can answer the same question).
Json turnCheckEntry(const Json& args) {
  const std::optional<NestingLayout> read =
      args.contains("project") ? std::optional<NestingLayout>(deserializeProject(textArg(args, "project")))
                               : std::nullopt;
  const NestingLayout& l = read ? *read : layoutArg(args);
  const TurnCheck t = canTurn(l, textArg(args, "id"), numberOrNan(args, "angle").value_or(NAN),
                              numberOrNan(args.value("options", Json::object()), "gap"));
  Json j = placementJson(t.check);
  j["pose"] = t.pose;
  return finiteAnswer(j);
}

Json overlapReportEntry(const Json& args) {
  std::vector<sheet::CutPath> paths;
  if (args.contains("handle"))
    paths = layoutCutPaths(layoutArg(args));
  else
    paths = args.value("paths", Json::array()).get<std::vector<sheet::CutPath>>();
  const bool shared = args.value("options", Json::object()).value("allowSharedEdges", false) == true;
  Json out = Json::array();
  for (const auto& e : overlapReport(paths, shared)) {
    Json j{{"partA", e.partA}, {"partB", e.partB}, {"area", e.area}};
    if (e.open) j["kind"] = "open", j["length"] = e.length;
    out.push_back(j);
  }
  return finiteAnswer(out);
}

Json validateCutLayoutEntry(const Json& args) {
  const Json config = args.value("config", Json::object());
  const bool commonEdge = config.is_object() && config.value("commonEdge", Json()) == true;
  validateCutLayout(layoutArg(args), {commonEdge, config});
  return nullptr;
}

}  // namespace

void addNestingEntries(EntryTable& t) {
  t["nesting.create"] = createEntry;
  t["nesting.free"] = freeEntry;
  t["nesting.view"] = viewEntry;
  t["nesting.pathData"] = pathDataEntry;
  t["nesting.partEntities"] = partEntitiesEntry;
  t["nesting.ownBounds"] = ownBoundsEntry;
  t["nesting.placedBounds"] = placedBoundsEntry;
  t["nesting.deserialize"] = deserializeEntry;
  t["nesting.serialize"] = serializeEntry;
  t["nesting.addEntities"] = addEntitiesEntry;
  t["nesting.addDxf"] = addDxfEntry;
  t["nesting.apply"] = applyEntry;
  t["nesting.move"] = moveEntry;
  t["nesting.rotate"] = rotateEntry;
  t["nesting.mirror"] = mirrorEntry;
  t["nesting.remove"] = removeEntry;
  t["nesting.setCutOrder"] = setCutOrderEntry;
  t["nesting.setStock"] = setStockEntry;
  t["nesting.state"] = stateEntry;
  t["nesting.partIds"] = partIdsEntry;
  t["nesting.placed"] = placedEntry;
  t["nesting.autoNest"] = autoNestEntry;
  t["nesting.autoNestLanes"] = autoNestLanesEntry;
  t["nesting.utilization"] = utilizationEntry;
  t["nesting.warmChecks"] = warmChecksEntry;
  t["nesting.canPlace"] = canPlaceEntry;
  t["nesting.turnCheck"] = turnCheckEntry;
  t["nesting.overlapReport"] = overlapReportEntry;
  t["nesting.validateCutLayout"] = validateCutLayoutEntry;
}

void addNestingBytesEntries(BytesEntryTable& t) { t["nesting.deserializeBytes"] = deserializeBytesEntry; }

}  // namespace sm::api
