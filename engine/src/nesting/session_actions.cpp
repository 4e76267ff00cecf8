// The session's named actions. Arguments arrive as the page's JSON object;
// every refusal is thrown before or during the change, and the transaction
// around each action puts everything back.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "session_editing.hpp"
#include "sheetmetal/nesting/contour_polygon.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"
#include "sheetmetal/nesting/nest_json.hpp"
#include "sheetmetal/nesting/nesting_error.hpp"
#include "sheetmetal/nesting/nesting_model.hpp"
#include "sheetmetal/nesting/nesting_session.hpp"
#include "sheetmetal/nesting/outlines.hpp"
#include "sheetmetal/nesting/part_dxf.hpp"
#include "sheetmetal/nesting/part_json.hpp"
#include "sheetmetal/nesting/part_paths.hpp"
#include "sheetmetal/sheet/dxf_reader.hpp"
#include "sheetmetal/sheet/mm_tolerances.hpp"

namespace sm::nesting {
namespace {

// Inclusive upper bound on the copy count addDxfAction accepts; a count outside 1 to this is
// refused with DXF_COUNT.
constexpr int MAX_DXF_COPIES = 50;
// Used by optimizeAction only when the request carries no tolerance at all.
constexpr double DEFAULT_OPTIMIZE_TOLERANCE = 1;  // mm

// Refusal texts, each thrown as a NestingError; act appends the requested name to UNKNOWN_ACTION.
constexpr const char* PLACE_REFUSED = "该位置不能放置构件";
constexpr const char* PICK_SHEET_PART = "请先选择板上的构件";
constexpr const char* PICK_TWO = "请先框选至少两个零件";
constexpr const char* PICK_TO_DELETE = "请先选择要删除的构件";
constexpr const char* PICK_TO_COPY = "请先选择要复制的构件";
constexpr const char* NO_SET_SOURCE = "所选图形没有完整构件来源，请逐片删除";
constexpr const char* AUTO_STOCK = "请先填写材料规格：板材宽和高都要大于 0";
constexpr const char* DXF_COUNT = "每次添加数量须为 1 至 50 件";
constexpr const char* MATERIAL_DIFFERS = "材质与现有构件不同，不能放在同一张板上";
constexpr const char* THICKNESS_DIFFERS = "板厚与现有构件不同，不能放在同一张板上";
constexpr const char* TRAY_PART_GONE = "待放组件已不存在";
constexpr const char* STOCK_SIZE = "板材宽和高都要大于 0（材料规格）";
constexpr const char* GAP_NOT_MM = "零件间距必须是非负毫米数值";
constexpr const char* PROJECT_INVALID = "排版工程数据无效";
constexpr const char* UNKNOWN_ACTION = "未知排版动作：";

using Action = Json (*)(NestingSession&, const Json& args, const LayoutResolver&);

// Returns a shared static null for a missing key or for args that are not an object, so callers
// can test is_null or is_string without checking presence first. The reference is valid because it
// points either into args or at the static.
const Json& arg(const Json& args, const char* key) {
  static const Json none;
  if (!args.is_object()) return none;
  const auto it = args.find(key);
  return it == args.end() ? none : *it;
}

// A missing or non-string id reads as an empty string and then meets the same checks as any other
// id.
std::string idArg(const Json& args) {
  const Json& id = arg(args, "id");
  return id.is_string() ? id.get<std::string>() : std::string();
}

// Not a number reads as NaN, so the layout's own check refuses it.
double numberArg(const Json& args, const char* key) {
  const Json& v = arg(args, key);
  return v.is_number() ? v.get<double>() : NAN;
}

// Texts of a list; anything else reads as empty, which the check of its use refuses.
std::vector<std::string> textsArg(const Json& args, const char* key) {
  std::vector<std::string> out;
  // A missing key is the static null, which iterates as no elements, so the list comes back empty.
  for (const Json& v : arg(args, key)) out.push_back(v.is_string() ? v.get<std::string>() : std::string());
  return out;
}

// Covers placed parts only; inTray covers waiting parts, and anywhere tries the sheet first and
// then the tray. The pointer anywhere returns points into the layout's vectors.
bool onSheet(const NestingLayout& l, const std::string& id) { return l.part(id) != nullptr; }

bool inTray(const NestingLayout& l, const std::string& id) {
  return std::any_of(l.tray.begin(), l.tray.end(), [&](const NestingPart& p) { return p.id == id; });
}

const NestingPart* anywhere(const NestingLayout& l, const std::string& id) {
  if (const NestingPart* p = l.part(id)) return p;
  for (const auto& p : l.tray)
    if (p.id == id) return &p;
  return nullptr;
}

// Non-numbers read as NaN and fail isfinite, so {width: 3000, height: 0} and {width: "3000"} are
// both refused.
bool positiveSize(const Json& stock) {
  if (!stock.is_object()) return false;
  const double w = numberArg(stock, "width"), h = numberArg(stock, "height");
  return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0;
}

// Called only after positiveSize has passed, so both keys hold numbers.
sheet::Stock stockOf(const Json& stock) {
  return {stock["width"].get<double>(), stock["height"].get<double>()};
}

// Every re-nest marks the session as automatically nested.
NestResult renest(NestingSession& s, const Json& nestOptions) {
  // The layout is passed along with the options for nestOptionsFromJson to read. A stopped nest
  // leaves autoRan as it was.
  NestResult r = s.autoNestIntoTray(nestOptionsFromJson(nestOptions, s.layout));
  if (!r.stopped) s.flags.autoRan = true;
  return r;
}

// --- actions -------------------------------------------------------------

Json moveAction(NestingSession& s, const Json& args, const LayoutResolver&) {
  const std::string id = idArg(args);
  const double dx = numberArg(args, "dx"), dy = numberArg(args, "dy");
  // The check runs before anything moves. A refusal with no reason of its own falls back to
  // PLACE_REFUSED.
  const PlacementCheck check = canPlace(s.layout, id, dx, dy, {s.layout.gap, std::nullopt});
  if (!check.ok) throw NestingError(check.reason.empty() ? PLACE_REFUSED : check.reason);
  return partWithoutEntities(s.layout.move(id, dx, dy));
}

Json rotateAction(NestingSession& s, const Json& args, const LayoutResolver&) {
  const std::string id = idArg(args);
  // Only placed parts can be rotated, so a tray part is refused here. The angle itself is not
  // checked in this function.
  if (!onSheet(s.layout, id)) throw NestingError(PICK_SHEET_PART);
  return session_editing::rotateInPlace(s.layout, id, numberArg(args, "angle"));
}

Json mirrorAction(NestingSession& s, const Json& args, const LayoutResolver&) {
  const Json& axis = arg(args, "axis");
  // A missing or non-string axis is passed on as an empty string, and mirrorInPlace judges it.
  return session_editing::mirrorInPlace(s.layout, idArg(args),
                                        axis.is_string() ? axis.get<std::string>() : "");
}

Json shareEdgesAction(NestingSession& s, const Json& args, const LayoutResolver&) {
  const Json& ids = arg(args, "ids");
  // Needs an array of at least two entries; non-string entries become empty ids.
  if (!ids.is_array() || ids.size() < 2) throw NestingError(PICK_TWO);
  std::vector<std::string> list;
  for (const Json& id : ids) list.push_back(id.is_string() ? id.get<std::string>() : std::string());
  const int joined = session_editing::joinCommonEdges(s.layout, list);
  // Common-edge mode is switched on even when joinCommonEdges joins nothing.
  s.layout.commonEdge = true;
  return joined;
}

Json cutOrderAction(NestingSession& s, const Json& args, const LayoutResolver&) {
  // The order value is passed through raw; setCutOrder alone judges it.
  s.layout.setCutOrder(arg(args, "order"));
  return nullptr;
}

Json deleteAction(NestingSession& s, const Json& args, const LayoutResolver&) {
  const std::string id = idArg(args);
  // Works on sheet and tray parts alike, unlike rotate and duplicate.
  if (!anywhere(s.layout, id)) throw NestingError(PICK_TO_DELETE);
  s.layout.remove(id);
  return nullptr;
}

Json duplicateAction(NestingSession& s, const Json& args, const LayoutResolver&) {
  const std::string id = idArg(args);
  if (!onSheet(s.layout, id)) throw NestingError(PICK_TO_COPY);
  const Json& gap = arg(args, "gap");
  // An absent gap uses the layout's gap. A gap that is present but not a number becomes NaN.
  return session_editing::duplicateUp(s.layout, id, gap.is_null() ? s.layout.gap : numberArg(args, "gap"));
}

Json optimizeAction(NestingSession& s, const Json& args, const LayoutResolver&) {
  const Json& tolerance = arg(args, "tolerance");
  // Only an explicit JSON false disables common edges: an absent flag is null, which compares
  // unequal to false and so enables them.
  return session_editing::optimizeForCam(
      s.layout, tolerance.is_null() ? DEFAULT_OPTIMIZE_TOLERANCE : numberArg(args, "tolerance"),
      arg(args, "enableCommonEdge") != false);
}

Json deleteComponentAction(NestingSession& s, const Json& args, const LayoutResolver&) {
  // The part must carry a non-empty string componentInstanceId in its source. Every part with the
  // same id is then removed from both sheet and tray, together with its componentInstances record.
  const NestingPart* p = anywhere(s.layout, idArg(args));
  const Json* instance = p && p->source.is_object() ? &p->source["componentInstanceId"] : nullptr;
  if (!instance || !instance->is_string() || instance->get_ref<const std::string&>().empty())
    throw NestingError(NO_SET_SOURCE);
  const std::string set = instance->get<std::string>();
  auto ofSet = [&](const NestingPart& q) {
    return q.source.is_object() && q.source.value("componentInstanceId", Json()) == set;
  };
  NestingLayout& l = s.layout;
  // The answer is the number of parts removed. For example, 10 parts before and 7 after gives 3.
  const size_t before = l.parts.size() + l.tray.size();
  l.parts.erase(std::remove_if(l.parts.begin(), l.parts.end(), ofSet), l.parts.end());
  l.tray.erase(std::remove_if(l.tray.begin(), l.tray.end(), ofSet), l.tray.end());
  auto& inst = l.componentInstances;
  inst.erase(std::remove_if(inst.begin(), inst.end(),
                            [&](const Json& i) {
                              return i.is_object() && i.value("componentInstanceId", Json()) == set;
                            }),
             inst.end());
  return static_cast<int>(before - l.parts.size() - l.tray.size());
}

Json autoAction(NestingSession& s, const Json& args, const LayoutResolver&) {
  const Json& stock = arg(args, "stock");
  // Kept so a stopped nest can restore the previous size.
  const sheet::Stock before = s.layout.stock;
  // A null stock keeps the current sheet size; a stock that is present must be positive.
  if (!stock.is_null()) {
    if (!positiveSize(stock)) throw NestingError(AUTO_STOCK);
    s.layout.stock = stockOf(stock);
  }
  const NestResult r = renest(s, arg(args, "options"));
  // A stopped nest changes nothing, the sheet size included.
  if (r.stopped) s.layout.stock = before;
  return nestResultJson(r);
}

sheet::DxfLayerMapping layerMapping(const Json& map) {
  // A map that is not an object is refused. A non-string target maps its layer to an empty string.
  if (!map.is_object()) throw NestingError(sheet::DXF_MAPPING_INVALID);
  sheet::DxfLayerMapping out;
  for (const auto& [layer, target] : map.items())
    out.emplace_back(layer, target.is_string() ? target.get<std::string>() : std::string());
  return out;
}

void describe(NestingPart& p, const Json& label, const Json& material, const Json& thickness) {
  // Each field is overwritten only by a usable value: a non-empty text, or a finite positive
  // thickness. Otherwise the part keeps what addEntities gave it.
  if (label.is_string() && !label.get_ref<const std::string&>().empty()) p.label = label.get<std::string>();
  if (material.is_string() && !material.get_ref<const std::string&>().empty())
    p.material = material.get<std::string>();
  if (thickness.is_number() && std::isfinite(thickness.get<double>()) && thickness.get<double>() > 0)
    p.thickness = thickness.get<double>();
}

// The drawing an add-dxf names, else the one its text holds.
sheet::DxfDocument drawingOf(const NestingSession& s, const Json& args) {
  const Json& drawing = arg(args, "drawing");
  if (drawing.is_null()) {
    const Json& text = arg(args, "text");
    return sheet::parseDxfR12(text.is_string() ? text.get<std::string>() : std::string());
  }
  // Both an unset drawings lookup and an unknown drawing are refused with UNKNOWN_DRAWING. The
  // held drawing is returned as a copy.
  const sheet::DxfDocument* held = s.drawings ? s.drawings(drawing) : nullptr;
  if (!held) throw NestingError(UNKNOWN_DRAWING);
  return *held;
}

// The drawing's own layer whose closed cutting contours alone fail the
// outline, refused by that layer's name; nothing when each layer passes.
void refuseByDrawingLayer(const sheet::DxfDocument& drawing, const Json& layerMap) {
  std::vector<std::string> cutLayers;
  for (const auto& e : drawing.entities) {
    // With a map, a layer counts as cutting when the map sends it to "CUT". Without one, only a
    // layer literally named CUT counts. Each layer is collected once, in first-seen order.
    const Json& purpose = layerMap.is_object() ? layerMap.value(e.layer, Json()) : Json(e.layer);
    if (purpose == "CUT" && std::find(cutLayers.begin(), cutLayers.end(), e.layer) == cutLayers.end())
      cutLayers.push_back(e.layer);
  }
  for (const auto& layer : cutLayers) {
    std::vector<sheet::SheetEntity> own;
    for (const auto& e : drawing.entities)
      if (e.layer == layer) own.push_back(e), own.back().layer = "CUT";
    for (const auto& path : partPaths(own))
      if (path.closed && path.layer == "CUT") contourPolygon(path.segments, NEST_TOL, layer);
  }
}

// A drawing whose outline cannot be made (a contour that crosses itself or
// encloses nothing) would fail every later check: it is refused here. The
// outline made is kept for the part.
void checkOutline(const NestingLayout& l, const sheet::DxfDocument& drawing, const Json& layerMap) {
  // Reads the last part on the sheet, because addDxfAction calls this right after adding a part.
  const size_t i = l.parts.size() - 1;
  PackItem item;
  try {
    item = partOutline(l.parts[i].id, *l.parts[i].entities);
  } catch (const UserError&) {
    // Tries to raise a layer-named refusal first. If every layer passes on its own, the original
    // error is rethrown.
    refuseByDrawingLayer(drawing, layerMap);
    throw;
  }
  l.takeItem(i, std::move(item));
}

Json addDxfAction(NestingSession& s, const Json& args, const LayoutResolver&) {
  const Json& count = arg(args, "count");
  // For example, 3 gives three copies. 0, 51, 2.5 and a non-number (NaN fails every comparison)
  // are all refused.
  const double n = count.is_null() ? 1 : numberArg(args, "count");
  if (!(n >= 1 && n <= MAX_DXF_COPIES && n == std::floor(n))) throw NestingError(DXF_COUNT);
  const sheet::DxfDocument drawing = drawingOf(s, args);
  const Json& layerMap = arg(args, "layerMap");
  std::optional<sheet::DxfDocument> mapped;
  // The mapped entities serve every copy, but refuseByDrawingLayer gets the unmapped drawing and
  // the raw map.
  if (!layerMap.is_null()) mapped = sheet::mapDxfLayers(drawing, layerMapping(layerMap));
  const auto& entities = mapped ? mapped->entities : drawing.entities;
  Json ids = Json::array();
  for (int i = 0; i < static_cast<int>(n); ++i) {
    NestingPart& p = s.layout.addEntities(entities);
    describe(p, arg(args, "label"), arg(args, "material"), arg(args, "thickness"));
    ids.push_back(p.id);
    // Only the first copy's outline is checked; the later copies are built from the same entities.
    if (i == 0) checkOutline(s.layout, drawing, layerMap);
  }
  // Re-nests only when nestOptions are given; otherwise the new parts stay where addEntities put
  // them.
  if (!arg(args, "nestOptions").is_null()) {
    renest(s, arg(args, "nestOptions"));
  }
  return ids;
}

// Every request must agree with every part already present, on the sheet or waiting.
void checkAgainstPresent(const NestingLayout& l, const std::vector<PartRequest>& requests) {
  std::vector<const NestingPart*> present;
  for (const auto& p : l.parts) present.push_back(&p);
  for (const auto& p : l.tray) present.push_back(&p);
  for (const auto& r : requests) {
    for (const NestingPart* p : present) {
      // A present part with a non-empty material refuses any request whose material differs,
      // including a request with an empty material. Thickness is compared only when both sides
      // know it, within SAME_THICKNESS_MM. Requests are not compared with each other.
      if (p->material && !p->material->empty() && r.material != *p->material)
        throw NestingError(MATERIAL_DIFFERS);
      if (r.thickness && p->thickness && std::fabs(*r.thickness - *p->thickness) > sheet::SAME_THICKNESS_MM)
        throw NestingError(THICKNESS_DIFFERS);
    }
  }
}

Json addComponentAction(NestingSession& s, const Json& args, const LayoutResolver&) {
  const std::vector<std::string> instanceIds = textsArg(args, "instanceIds");
  const Json& group = arg(args, "groupId");
  const std::vector<PartRequest> requests =
      instanceRequests(arg(args, "snapshot"), arg(args, "quantity"),
                       group.is_string() ? group.get<std::string>() : "", instanceIds);
  NestingLayout& l = s.layout;
  checkAgainstPresent(l, requests);

  // One reading per piece text: copies share their entity list and outline.
  std::map<std::string, EntityList> read;
  std::set<std::string> registered;
  Json ids = Json::array();
  for (const auto& r : requests) {
    auto hit = read.find(r.dxf);
    if (hit == read.end())
      hit = read.emplace(r.dxf, std::make_shared<const std::vector<sheet::SheetEntity>>(readPartDxf(r.dxf)))
                .first;
    NestingPart& p = l.addEntities(*hit->second);
    // Replaces the part's entities with the cached shared list, so every copy of a text shares one
    // list.
    p.entities = hit->second;
    p.label = r.label;
    // An empty requested material leaves the part's material as addEntities set it.
    if (!r.material.empty()) p.material = r.material;
    p.thickness = r.thickness;
    p.source = r.source;
    ids.push_back(p.id);
    const std::string set = r.source["componentInstanceId"].get<std::string>();
    // Records one componentInstances entry per instance id within this call. For example, three
    // pieces of one instance produce one record.
    if (registered.insert(set).second)
      l.componentInstances.push_back(Json{{"schemaVersion", 1},
                                          {"componentInstanceId", set},
                                          {"componentSnapshotId", r.source["componentSnapshotId"]},
                                          {"workgroupId", r.source["workgroupId"]},
                                          {"requiredPieceCount", r.source["requiredPieceCount"]},
                                          {"copyIndex", r.source["copyIndex"]}});
  }
  // Always re-nests; an absent nestOptions is passed on as null.
  renest(s, arg(args, "nestOptions"));
  return ids;
}

Json trayPlaceAction(NestingSession& s, const Json& args, const LayoutResolver&) {
  const std::string id = idArg(args);
  NestingLayout& l = s.layout;
  if (!inTray(l, id)) throw NestingError(TRAY_PART_GONE);
  std::vector<NestingPart> held;
  // Moves the chosen part onto the sheet list and holds the rest aside, so the nest sees only that
  // part waiting. With tray A, B, C and id B, B joins the sheet parts and A, C are held.
  for (auto& p : l.tray) (p.id == id ? l.parts : held).push_back(std::move(p));
  l.tray.clear();
  renest(s, arg(args, "nestOptions"));
  // The held parts are appended after anything the nest left in the tray. The answer tells whether
  // the chosen part ended up on the sheet.
  for (auto& p : held) l.tray.push_back(std::move(p));
  return onSheet(l, id);
}

Json batchAction(NestingSession& s, const Json& args, const LayoutResolver&) {
  Json copies =
      session_editing::repeat(s.layout, idArg(args), arg(args, "options"), textsArg(args, "instanceIds"));
  renest(s, arg(args, "nestOptions"));
  return copies;
}

Json splitAction(NestingSession& s, const Json& args, const LayoutResolver&) {
  return session_editing::split(s.layout, idArg(args), arg(args, "line"));
}

Json stockAction(NestingSession& s, const Json& args, const LayoutResolver&) {
  const Json& stock = arg(args, "stock");
  // Unlike autoAction, an absent stock is refused here.
  if (!positiveSize(stock)) throw NestingError(STOCK_SIZE);
  s.layout.stock = stockOf(stock);
  // A manual size change clears autoRan, and the answer is whatever sweepOutside returns.
  s.flags.autoRan = false;
  return s.sweepOutside();
}

Json gapAction(NestingSession& s, const Json& args, const LayoutResolver&) {
  const double gap = numberArg(args, "gap");
  // Accepts 0. NaN, negative and infinite gaps are refused.
  if (!(std::isfinite(gap) && gap >= 0)) throw NestingError(GAP_NOT_MM);
  s.layout.gap = gap;
  s.flags.autoRan = false;
  return nullptr;
}

Json commonEdgeAction(NestingSession& s, const Json& args, const LayoutResolver&) {
  // Only JSON true enables; anything else, including absence, disables.
  s.layout.commonEdge = arg(args, "enabled") == true;
  return nullptr;
}

Json machineAction(NestingSession& s, const Json& args, const LayoutResolver&) {
  // Stored as given, so it is null when absent.
  s.layout.machine = arg(args, "machine");
  return nullptr;
}

Json importProjectAction(NestingSession& s, const Json& args, const LayoutResolver& resolve) {
  // The resolver may be unset or may return null; either way, as with a non-positive stock, the
  // project is refused.
  const NestingLayout* source = resolve ? resolve(arg(args, "layout")) : nullptr;
  if (!source || !(source->stock.width > 0 && source->stock.height > 0)) throw NestingError(PROJECT_INVALID);
  putContent(s.layout, contentOf(*source));
  // sweepOutside's answer is dropped here. Importing sets both flags.
  s.sweepOutside();
  s.flags.autoRan = true;
  s.flags.projectImported = true;
  return nullptr;
}

const std::map<std::string, Action>& actions() {
  // Built once, on first use; names are matched exactly.
  static const std::map<std::string, Action> table{
      {"move", moveAction},
      {"rotate", rotateAction},
      {"mirror", mirrorAction},
      {"share-edges", shareEdgesAction},
      {"cut-order", cutOrderAction},
      {"delete", deleteAction},
      {"duplicate", duplicateAction},
      {"optimize", optimizeAction},
      {"delete-component", deleteComponentAction},
      {"auto", autoAction},
      {"add-dxf", addDxfAction},
      {"add-component", addComponentAction},
      {"tray-place", trayPlaceAction},
      {"batch", batchAction},
      {"split", splitAction},
      {"stock", stockAction},
      {"gap", gapAction},
      {"common-edge", commonEdgeAction},
      {"machine", machineAction},
      {"import-project", importProjectAction},
  };
  return table;
}

}  // namespace

Json NestingSession::act(const std::string& type, const Json& args, const LayoutResolver& resolve) {
  // Reset before the lookup, so an unknown action, or any throw, leaves lastChanged_ false.
  lastChanged_ = false;
  const auto it = actions().find(type);
  if (it == actions().end()) throw NestingError(UNKNOWN_ACTION + type);
  Json answer;
  // answer is filled inside transact through the captured reference. lastChanged_ takes transact's
  // result, which is reached only when nothing throws.
  lastChanged_ = transact([&] { answer = it->second(*this, args, resolve); });
  return answer;
}

}  // namespace sm::nesting
