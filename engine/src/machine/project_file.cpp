/*
 * Saves a nesting layout as a JSON project document and reads one back. Writing starts with
 * projectHead for the settings and then partEntry for each part of the "parts" and "tray" lists.
 * Each part's entity list becomes entity JSON and DXF text through a WrittenGeometry keyed by the
 * list's address. The thread-local lastWritten and lastEntries maps carry these texts from one
 * save to the next, so unchanged parts are not written again. escapedProjectPieces splits the
 * document into numbered pieces that a page can reuse, and deserializeProject checks every field
 * in a fixed order before rebuilding each part from its DXF.
 */
#include "sheetmetal/machine/project_file.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "sheetmetal/machine/machine_config.hpp"
#include "sheetmetal/machine/postprocessors.hpp"
#include "sheetmetal/nesting/js_json.hpp"
#include "sheetmetal/nesting/nesting_session.hpp"
#include "sheetmetal/nesting/part_dxf.hpp"

namespace sm::nesting {
namespace {

using machine::MachineError;
using sheet::SheetEntity;

// deserializeProject requires FORMAT together with version 2 and unit "mm". The two unit limits
// cut label and material on reading, and MAX_PIECE_COUNT bounds requiredPieceCount.
constexpr const char* FORMAT = "zederaveda-nesting";
constexpr size_t LABEL_UNITS = 180, MATERIAL_UNITS = 80;
constexpr double MAX_PIECE_COUNT = 500;

// Refusals, in the order reading meets them.
constexpr const char* NOT_JSON = "排版工程不是有效JSON";
constexpr const char* BAD_FORMAT = "不支持的排版工程格式或版本";
constexpr const char* BAD_TRAY = "排版工程待放组件格式无效";
constexpr const char* BAD_INSTANCES = "排版工程构件实例格式无效";
constexpr const char* NO_MACHINE = "排版工程设备设置缺失";
constexpr const char* BAD_STOCK = "排版工程板材尺寸无效";
constexpr const char* BAD_COMMON_EDGE = "排版工程共边设置无效";
constexpr const char* BAD_GAP = "排版工程零件间距无效";
constexpr const char* BAD_CUT_ORDER = "排版工程切割顺序无效";
constexpr const char* BAD_INSTANCE = "排版工程构件实例无效";
constexpr const char* DUPLICATE_INSTANCE = "排版工程构件实例重复";
constexpr const char* BAD_PART = "排版工程零件数据无效";
constexpr const char* PARTIAL_TRANSFORM = "排版工程变换数据不完整";
constexpr const char* BAD_SOURCE = "排版工程构件来源无效";
constexpr const char* BAD_ENTITIES = "排版工程几何实体无效";
constexpr const char* BAD_VERTICES = "排版工程几何顶点无效";
constexpr const char* BAD_POLYLINE = "排版工程多段线无效";
constexpr const char* BAD_ARC = "排版工程圆弧无效";
constexpr const char* BAD_ARC_ANGLES = "排版工程圆弧角度无效";
constexpr const char* DXF_MISMATCH = "排版工程原始实体与DXF不一致";

// isFinite refuses non-numbers, NaN and infinities. isWhole also requires an integral value in
// [lo, hi]: with lo 1, 2.0 passes while 2.5 and 0 fail.
bool isFinite(const OrderedJson& v) { return v.is_number() && std::isfinite(v.get<double>()); }
bool isText(const OrderedJson& v) { return v.is_string(); }
bool nonEmptyText(const OrderedJson& v) { return v.is_string() && !v.get_ref<const std::string&>().empty(); }
bool isWhole(const OrderedJson& v, double lo, double hi) {
  if (!isFinite(v)) return false;
  const double d = v.get<double>();
  return d == std::floor(d) && d >= lo && d <= hi;
}
// A missing key gives a reference to a static null, so callers can test the type without inserting
// a member.
const OrderedJson& field(const OrderedJson& obj, const char* key) {
  static const OrderedJson none;
  auto it = obj.find(key);
  return it == obj.end() ? none : *it;
}
bool has(const OrderedJson& obj, const char* key) { return obj.is_object() && obj.contains(key); }

// --- entities -----------------------------------------------------------

OrderedJson pointJson(const sheet::Point& p) { return OrderedJson{{"x", p.x}, {"y", p.y}}; }

// A layer name goes into DXF text, where dxfLines splits at CR LF, so a name holding CR or LF is
// refused on writing and on reading.
void checkLayer(const std::string& layer) {
  if (layer.find_first_of("\r\n") != std::string::npos) throw MachineError(BAD_ENTITIES);
}

// Checks while it writes, mirroring entityOf so a saved file reads back. Points must be finite. A
// LINE needs exactly 2 points, and a POLYLINE needs at least 2 with one bulge per point. A CIRCLE
// or ARC needs one point equal to its centre and a positive finite radius. Any other type throws.
OrderedJson entityJson(const SheetEntity& e) {
  checkLayer(e.layer);
  OrderedJson j{{"type", e.type}, {"layer", e.layer}};
  OrderedJson pts = OrderedJson::array();
  for (const auto& p : e.points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) throw MachineError(BAD_VERTICES);
    pts.push_back(pointJson(p));
  }
  j["points"] = pts;
  if (e.type == "LINE") {
    if (e.points.size() != 2) throw MachineError(BAD_VERTICES);
  } else if (e.type == "POLYLINE") {
    if (e.points.size() < 2) throw MachineError(BAD_VERTICES);
    // No bulges means straight segments: a 3-point polyline is written with bulges [0,0,0].
    std::vector<double> bulges = e.bulges.empty() ? std::vector<double>(e.points.size(), 0) : e.bulges;
    if (bulges.size() != e.points.size()) throw MachineError(BAD_POLYLINE);
    OrderedJson b = OrderedJson::array();
    for (double v : bulges) {
      if (!std::isfinite(v)) throw MachineError(BAD_POLYLINE);
      b.push_back(v);
    }
    j["closed"] = e.closed;
    j["bulges"] = b;
  } else if (e.type == "CIRCLE" || e.type == "ARC") {
    // !(e.r > 0) also refuses a NaN radius, which a plain e.r <= 0 would let through.
    if (!(e.r > 0) || !std::isfinite(e.r) || e.points.size() != 1 || e.points[0].x != e.x ||
        e.points[0].y != e.y)
      throw MachineError(BAD_ARC);
    j["x"] = e.x, j["y"] = e.y, j["r"] = e.r;
    if (e.type == "ARC") {
      if (!std::isfinite(e.a0) || !std::isfinite(e.a1)) throw MachineError(BAD_ARC_ANGLES);
      j["a0"] = e.a0, j["a1"] = e.a1, j["clockwise"] = e.clockwise;
    }
  } else {
    throw MachineError(BAD_ENTITIES);
  }
  return j;
}

sheet::Point pointOf(const OrderedJson& p) {
  if (!p.is_object() || !isFinite(field(p, "x")) || !isFinite(field(p, "y")))
    throw MachineError(BAD_VERTICES);
  return sheet::point(p["x"].get<double>(), p["y"].get<double>());
}

// Reads the shape that entityJson writes. Type and layer are checked before any type-specific
// field, LINE and POLYLINE return early, and only CIRCLE and ARC reach the radius checks.
SheetEntity entityOf(const OrderedJson& j) {
  if (!j.is_object() || !isText(field(j, "type")) || !isText(field(j, "layer")))
    throw MachineError(BAD_ENTITIES);
  SheetEntity e;
  e.type = j["type"].get<std::string>();
  e.layer = j["layer"].get<std::string>();
  checkLayer(e.layer);
  if (e.type != "LINE" && e.type != "POLYLINE" && e.type != "CIRCLE" && e.type != "ARC")
    throw MachineError(BAD_ENTITIES);
  const OrderedJson& pts = field(j, "points");
  if (e.type == "LINE" || e.type == "POLYLINE") {
    if (!pts.is_array() || (e.type == "LINE" ? pts.size() != 2 : pts.size() < 2))
      throw MachineError(BAD_VERTICES);
    for (const auto& p : pts) e.points.push_back(pointOf(p));
    if (e.type == "POLYLINE") {
      const OrderedJson& bulges = field(j, "bulges");
      if (!field(j, "closed").is_boolean() || !bulges.is_array() || bulges.size() != pts.size())
        throw MachineError(BAD_POLYLINE);
      e.closed = j["closed"].get<bool>();
      for (const auto& b : bulges) {
        if (!isFinite(b)) throw MachineError(BAD_POLYLINE);
        e.bulges.push_back(b.get<double>());
      }
    }
    return e;
  }
  // A circle or arc keeps its centre twice, as fields and as the single point, and both must match
  // exactly.
  if (!isFinite(field(j, "r")) || !(j["r"].get<double>() > 0) || !isFinite(field(j, "x")) ||
      !isFinite(field(j, "y")) || !pts.is_array() || pts.size() != 1)
    throw MachineError(BAD_ARC);
  e.points = {pointOf(pts[0])};
  e.x = j["x"].get<double>(), e.y = j["y"].get<double>(), e.r = j["r"].get<double>();
  if (e.points[0].x != e.x || e.points[0].y != e.y) throw MachineError(BAD_ARC);
  sheet::point(e.x, e.y);
  if (e.type == "ARC") {
    if (!isFinite(field(j, "a0")) || !isFinite(field(j, "a1")) || !field(j, "clockwise").is_boolean())
      throw MachineError(BAD_ARC_ANGLES);
    e.a0 = j["a0"].get<double>(), e.a1 = j["a1"].get<double>(), e.clockwise = j["clockwise"].get<bool>();
  }
  return e;
}

// --- the stored DXF check ------------------------------------------------

// Files travel between builds whose math libraries differ in the last digit
// of atan2 and hypot, so a number of the stored DXF may differ from the one
// regenerated here by a few units in the last place. A hand edit shows as a
// larger difference or as any change of a group code or text.
constexpr double SOURCE_FORM_TOLERANCE = 1e-12;  // relative; absolute below 1

// Splits on CR LF only, and a trailing CR LF leaves an empty last line: "0\r\nLINE\r\n" gives
// ["0","LINE",""]. Both texts are split the same way, so these trailing lines compare equal.
std::vector<std::string_view> dxfLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t from = 0;
  for (size_t at; (at = text.find("\r\n", from)) != std::string_view::npos; from = at + 2)
    lines.push_back(text.substr(from, at - from));
  lines.push_back(text.substr(from));
  return lines;
}

// The whole text must parse as a finite number: "1.5" passes, while "1.5x", "" and "inf" give
// nullopt.
std::optional<double> dxfNumber(std::string_view text) {
  const std::string s(text);
  char* end = nullptr;
  const double x = std::strtod(s.c_str(), &end);
  if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(x)) return std::nullopt;
  return x;
}

// Equal texts pass. Otherwise both must be numbers whose difference is within the tolerance times
// the largest of 1, |a| and |b|. For example, 100 and 100.00000000001 differ by 1e-11, which is
// within 1e-10, so they pass. For angle codes 50 and 51, a difference near 360 counts as its
// distance around the circle.
bool closeValues(std::string_view code, std::string_view regenerated, std::string_view stored) {
  if (regenerated == stored) return true;
  const auto a = dxfNumber(regenerated), b = dxfNumber(stored);
  if (!a || !b) return false;
  double d = std::fabs(*a - *b);
  if (code == "50" || code == "51") d = std::min(d, std::fabs(360 - d));  // 359.99… is 0
  return d <= SOURCE_FORM_TOLERANCE * std::max({1.0, std::fabs(*a), std::fabs(*b)});
}

// Line counts must match. Even lines are group codes and must match exactly. Each odd line is a
// value, compared by closeValues under the code on the line before it, so i-1 is never negative.
bool sameSourceForm(std::string_view regenerated, std::string_view stored) {
  if (regenerated == stored) return true;
  const auto r = dxfLines(regenerated), s = dxfLines(stored);
  if (r.size() != s.size()) return false;
  for (size_t i = 0; i < r.size(); ++i) {
    const bool valueLine = i % 2 == 1;
    if (valueLine ? !closeValues(r[i - 1], r[i], s[i]) : r[i] != s[i]) return false;
  }
  return true;
}

// --- records ------------------------------------------------------------

OrderedJson instanceOf(const OrderedJson& j) {
  // schemaVersion may be absent, but if present it must be 1. The result always carries version 1
  // and only the six named members in a fixed order, so any other member is dropped. copyIndex has
  // no upper bound.
  if (!j.is_object()) throw MachineError(BAD_INSTANCE);
  if (has(j, "schemaVersion") && !(isFinite(j["schemaVersion"]) && j["schemaVersion"].get<double>() == 1))
    throw MachineError(BAD_INSTANCE);
  if (!nonEmptyText(field(j, "componentInstanceId")) || !nonEmptyText(field(j, "componentSnapshotId")) ||
      !isText(field(j, "workgroupId")) || !isWhole(field(j, "requiredPieceCount"), 1, MAX_PIECE_COUNT) ||
      !isWhole(field(j, "copyIndex"), 1, INFINITY))
    throw MachineError(BAD_INSTANCE);
  return OrderedJson{{"schemaVersion", 1},
                     {"componentInstanceId", j["componentInstanceId"]},
                     {"componentSnapshotId", j["componentSnapshotId"]},
                     {"workgroupId", j["workgroupId"]},
                     {"requiredPieceCount", j["requiredPieceCount"]},
                     {"copyIndex", j["copyIndex"]}};
}

// Follows the same pattern as instanceOf, and also requires pieceOrdinal ≤ requiredPieceCount ≤
// 500: ordinal 3 of a required 2 is refused.
OrderedJson sourceOf(const OrderedJson& j) {
  if (!j.is_object()) throw MachineError(BAD_SOURCE);
  if (has(j, "schemaVersion") && !(isFinite(j["schemaVersion"]) && j["schemaVersion"].get<double>() == 1))
    throw MachineError(BAD_SOURCE);
  if (!isText(field(j, "workgroupId")) || !nonEmptyText(field(j, "componentSnapshotId")) ||
      !nonEmptyText(field(j, "componentInstanceId")) || !nonEmptyText(field(j, "cutPieceId")))
    throw MachineError(BAD_SOURCE);
  for (const char* k : {"copyIndex", "pieceCopyIndex", "pieceOrdinal", "requiredPieceCount"})
    if (!isWhole(field(j, k), 1, INFINITY)) throw MachineError(BAD_SOURCE);
  const double ordinal = j["pieceOrdinal"].get<double>(), required = j["requiredPieceCount"].get<double>();
  if (ordinal > required || required > MAX_PIECE_COUNT) throw MachineError(BAD_SOURCE);
  OrderedJson out{{"schemaVersion", 1}};
  for (const char* k : {"workgroupId", "componentSnapshotId", "componentInstanceId", "cutPieceId",
                        "copyIndex", "pieceCopyIndex", "pieceOrdinal", "requiredPieceCount"})
    out[k] = j[k];
  return out;
}

// Converted value by value: a text round trip would refuse the lone surrogates
// a JSON escape may carry.
OrderedJson toOrdered(const Json& j) { return OrderedJson(j); }
Json toPlain(const OrderedJson& j) { return Json(j); }

// The machine settings as a stored copy: validated, defaults filled, fields in
// their fixed order and nothing else. Refusals carry the settings' own message.
OrderedJson storedMachine(const Json& settings) {
  OrderedJson out = OrderedJson::object();
  for (const auto& [key, value] : machine::storedFields(machine::machineConfig(settings))) {
    // Only customProfile is copied member by member, so only its five named keys reach the stored
    // settings.
    if (key != "customProfile") {
      out[key] = toOrdered(value);
      continue;
    }
    OrderedJson profile = OrderedJson::object();
    for (const char* k : {"name", "header", "on", "off", "end"}) profile[k] = toOrdered(value.at(k));
    out[key] = profile;
  }
  return out;
}

// A part's geometry as the file writes it (its entities and their DXF), kept
// per entity list. Entity lists are replaced, never edited, so after a move
// the file is written again from every unmoved part's texts.
// A text escaped once, with the length the page gives it, so a later save
// can tell the page's copy is current without counting again. A text taken
// from another engine by its length alone (`taken`) is made only if asked for.
struct EscapedText {
  // Null until the escaped text is made.
  std::shared_ptr<const std::string> text;
  // The UTF-16 length of the escaped text, as utf16Length counts it.
  size_t units = 0;
  // Set when only the length came from another engine and the text itself has not been made.
  bool taken = false;
};

struct WrittenGeometry {
  EntityList entities;  // held, so a freed list's address never matches a new one
  uint64_t number = 0;  // names its texts in a project text's pieces
  // The entities' and DXF texts, made when first asked for.
  mutable std::optional<std::pair<std::string, std::string>> texts;
  // The two texts escaped as in a JSON string, made when first asked for.
  mutable EscapedText escapedEntities, escapedDxf;
};
using WrittenTexts = std::unordered_map<const void*, std::shared_ptr<const WrittenGeometry>>;
// A per-thread map from an entity list's address to its written geometry, replaced at the end of
// each serializeProject or escapedProjectPieces. The next save reuses the texts of lists that are
// still present, and each entry holds its list, so that address cannot be handed to another list
// meanwhile.
thread_local WrittenTexts lastWritten;

// Part members sit three levels deep: document, parts list, part.
constexpr int PART_MEMBER_DEPTH = 3;

// Numbers a kept text of the engine's: no two texts share one.
uint64_t nextTextNumber() {
  // Each call returns a new number starting at 1. Geometries use 2n and 2n+1 and entries use 2n,
  // all drawn from this one counter, so no two piece numbers collide.
  static uint64_t last = 0;
  return ++last;
}

// Builds the entities JSON and the DXF text on first use and caches them in the mutable member.
// Both are stringified at part-member depth, so their indentation matches their place in the
// document.
const std::pair<std::string, std::string>& textsOf(const WrittenGeometry& g) {
  if (!g.texts) {
    OrderedJson ents = OrderedJson::array();
    for (const auto& e : *g.entities) ents.push_back(entityJson(e));
    g.texts.emplace(stringifyJs(ents, PART_MEMBER_DEPTH),
                    stringifyJs(OrderedJson(sourceFormDxf(*g.entities)), PART_MEMBER_DEPTH));
  }
  return *g.texts;
}

// Draws a new number and makes the texts at once, so an entity that entityJson refuses throws
// here, before the geometry is kept anywhere.
std::shared_ptr<const WrittenGeometry> writeGeometry(const EntityList& entities) {
  auto g = std::make_shared<WrittenGeometry>();
  g->entities = entities;
  g->number = nextTextNumber();
  textsOf(*g);
  return g;
}

// Looks in this save's map first, then in the last save's, and otherwise writes the geometry. The
// result is put in `written` so that the save ending now hands it to the next one.
const WrittenGeometry& geometryOf(const EntityList& entities, WrittenTexts& written) {
  const void* key = entities.get();
  if (auto it = written.find(key); it != written.end()) return *it->second;
  auto old = lastWritten.find(key);
  auto g = old != lastWritten.end() ? old->second : writeGeometry(entities);
  return *written.emplace(key, std::move(g)).first->second;
}

// A part's two large texts in a project text's pieces: even numbers name the
// entities, odd ones the DXF.
uint64_t entitiesPiece(const WrittenGeometry& g) { return 2 * g.number; }
uint64_t dxfPiece(const WrittenGeometry& g) { return 2 * g.number + 1; }

// Optional members are written only when they are set and non-empty or non-zero. With byReference
// the two large texts become references numbered by the geometry, so a repeated part shares its
// pieces; otherwise the texts themselves are embedded.
OrderedJson partEntry(const NestingPart& p, WrittenTexts& written, bool byReference) {
  OrderedJson j{{"id", p.id}};
  if (p.label && !p.label->empty()) j["label"] = *p.label;
  if (p.material && !p.material->empty()) j["material"] = *p.material;
  if (p.thickness && *p.thickness != 0) j["thickness"] = *p.thickness;
  if (!p.source.is_null()) j["source"] = sourceOf(toOrdered(p.source));
  const auto& t = p.transform;
  j["transform"] = OrderedJson{
      {"angle", t.angle}, {"mirrorX", t.mirrorX}, {"mirrorY", t.mirrorY}, {"dx", t.dx}, {"dy", t.dy}};
  const WrittenGeometry& g = geometryOf(p.entities, written);
  j["entities"] = byReference ? referenceJson(entitiesPiece(g)) : writtenJson(textsOf(g).first);
  j["dxf"] = byReference ? referenceJson(dxfPiece(g)) : writtenJson(textsOf(g).second);
  return j;
}

// --- reading ------------------------------------------------------------

void readPart(NestingLayout& layout, const OrderedJson& entry, bool toTray) {
  // The steps run in this order: dxf text and transform object, then all five transform keys, then
  // the id, and only then the DXF is read.
  if (!entry.is_object() || !isText(field(entry, "dxf")) || !field(entry, "transform").is_object())
    throw MachineError(BAD_PART);
  const OrderedJson& t = entry["transform"];
  for (const char* k : {"dx", "dy", "angle", "mirrorX", "mirrorY"})
    if (!t.contains(k)) throw MachineError(PARTIAL_TRANSFORM);
  const std::string& dxf = entry["dxf"].get_ref<const std::string&>();
  const OrderedJson& id = field(entry, "id");
  std::optional<std::string> given;
  if (!id.is_null()) {
    // Checked before the DXF is read, as adding a part does.
    given = id.is_string() ? id.get<std::string>() : "";
    if (given->find_first_not_of(" \t\r\n\f\v") == std::string::npos || layout.part(*given) ||
        std::any_of(layout.tray.begin(), layout.tray.end(),
                    [&](const NestingPart& p) { return p.id == *given; }))
      throw MachineError(PART_ID_TAKEN);
  }
  // Label and material are cut to 180 and 80 UTF-16 units, and a thickness is taken only if it is
  // finite and positive.
  NestingPart& part = layout.addEntities(readPartDxf(dxf), given);
  if (field(entry, "label").is_string())
    part.label = utf16Prefix(entry["label"].get<std::string>(), LABEL_UNITS);
  if (field(entry, "material").is_string())
    part.material = utf16Prefix(entry["material"].get<std::string>(), MATERIAL_UNITS);
  if (isFinite(field(entry, "thickness")) && entry["thickness"].get<double>() > 0)
    part.thickness = entry["thickness"].get<double>();
  if (has(entry, "source") && !entry["source"].is_null()) part.source = toPlain(sourceOf(entry["source"]));
  // Stored entities must be non-empty and must regenerate a DXF that sameSourceForm accepts
  // against the stored one. If they do, they replace the entities that were read from the DXF.
  if (has(entry, "entities")) {
    const OrderedJson& ents = entry["entities"];
    if (!ents.is_array() || ents.empty()) throw MachineError(BAD_ENTITIES);
    std::vector<SheetEntity> list;
    for (const auto& e : ents) list.push_back(entityOf(e));
    if (!sameSourceForm(sourceFormDxf(list), dxf)) throw MachineError(DXF_MISMATCH);
    part.entities = std::make_shared<const std::vector<SheetEntity>>(std::move(list));
  }
  // The transform is applied once the entities are settled. A tray part is read like a placed part
  // and then moved from the back of parts to the tray.
  layout.apply(part.id, toPlain(t));
  if (toTray) {
    layout.tray.push_back(std::move(layout.parts.back()));
    layout.parts.pop_back();
  }
}

// Each size limit error maps to its own message, and any other parse failure becomes NOT_JSON.
OrderedJson parseDocument(const std::string& text) {
  try {
    return parseJsJson(
        text, {MAX_PROJECT_BYTES, MAX_PROJECT_DEPTH, MAX_PROJECT_VALUES, projectTreeBudget(text.size())});
  } catch (const JsJsonError& e) {
    if (e.kind == JsJsonError::TooLarge) throw MachineError(PROJECT_TOO_LARGE);
    if (e.kind == JsJsonError::TooDeep) throw MachineError(PROJECT_TOO_DEEP);
    if (e.kind == JsJsonError::TooMany) throw MachineError(PROJECT_TOO_MANY_VALUES);
    if (e.kind == JsJsonError::NotUtf8) throw MachineError(PROJECT_NOT_UTF8);
    throw MachineError(NOT_JSON);
  }
}

}  // namespace

namespace {

// The document's members before its part lists.
OrderedJson projectHead(const NestingLayout& layout) {
  // A null machine is written as null. A non-finite gap is written as 0. cutOrder is written only
  // when it is non-empty. Instances go through instanceOf, so a malformed instance stops the save.
  OrderedJson doc{{"format", FORMAT}, {"version", 2}, {"unit", "mm"}};
  doc["stock"] = OrderedJson{{"width", layout.stock.width}, {"height", layout.stock.height}};
  doc["machine"] = layout.machine.is_null() ? OrderedJson() : storedMachine(layout.machine);
  doc["commonEdge"] = layout.commonEdge;
  doc["gap"] = std::isfinite(layout.gap) ? layout.gap : 0;
  if (layout.cutOrder && !layout.cutOrder->empty()) doc["cutOrder"] = *layout.cutOrder;
  OrderedJson instances = OrderedJson::array();
  for (const auto& i : layout.componentInstances) instances.push_back(instanceOf(toOrdered(i)));
  doc["componentInstances"] = instances;
  return doc;
}

// Member pointers in a fixed order. escapedProjectPieces uses index+1 as the reference number, so
// parts is 1 and tray is 2.
constexpr std::pair<const char*, std::vector<NestingPart> NestingLayout::*> PART_LISTS[] = {
    {"parts", &NestingLayout::parts}, {"tray", &NestingLayout::tray}};

OrderedJson projectDocument(const NestingLayout& layout, WrittenTexts& written) {
  OrderedJson doc = projectHead(layout);
  for (auto [key, list] : PART_LISTS) {
    OrderedJson entries = OrderedJson::array();
    // Written without references, so each part's texts are embedded and the output is a complete
    // document.
    for (const auto& p : layout.*list) entries.push_back(partEntry(p, written, false));
    doc[key] = entries;
  }
  return doc;
}

// Removes the literal's surrounding quotes and keeps the escaped body: the text a"b becomes the
// literal "a\"b" and then a\"b.
std::string escapedContent(const std::string& text) {
  const std::string literal = jsStringLiteral(text);
  return literal.substr(1, literal.size() - 2);
}

// One of a geometry's two texts escaped, made (with the text under it) when first asked for.
const EscapedText& escapedOnce(const WrittenGeometry& g, bool entities) {
  // Making the text clears taken, so a made text is never treated as merely taken.
  EscapedText& kept = entities ? g.escapedEntities : g.escapedDxf;
  if (!kept.text) {
    const auto& texts = textsOf(g);
    kept.text = std::make_shared<const std::string>(escapedContent(entities ? texts.first : texts.second));
    kept.units = utf16Length(*kept.text);
    kept.taken = false;
  }
  return kept;
}

// One of a geometry's two texts as a piece; a taken text is made only if
// the caller turns out not to hold it.
ProjectPiece geometryPiece(const std::shared_ptr<const WrittenGeometry>& g, bool entities) {
  const uint64_t number = entities ? entitiesPiece(*g) : dxfPiece(*g);
  const EscapedText& kept = entities ? g->escapedEntities : g->escapedDxf;
  // If the text was only taken, the piece carries its length and a maker that holds the geometry,
  // so the text is made only if pieceText is asked for it.
  if (kept.taken && !kept.text)
    return {"", number, nullptr, kept.units, [g, entities] { return escapedOnce(*g, entities).text; }};
  const EscapedText& e = escapedOnce(*g, entities);
  return {"", number, e.text, e.units};
}

// Searches parts, then the tray, and returns the first part with a matching id, or nullptr.
const NestingPart* partById(const NestingLayout& layout, const std::string& id) {
  for (const auto* list : {&layout.parts, &layout.tray})
    for (const auto& p : *list)
      if (p.id == id) return &p;
  return nullptr;
}

// A part's entry as a draft's pieces write it, kept while the part stays as
// it was: after a move only the moved part's entry is written again. The text
// before its entities (id, label, source, pose) is numbered like the geometry,
// so the page keeps it too; the texts around the DXF are short and the same
// for every part. Texts are escaped as in a JSON string.
struct WrittenEntry {
  NestingPart part;  // what the texts were written from (its entity list included)
  std::shared_ptr<const WrittenGeometry> geometry;
  // The entry text before the entities, which is numbered and reusable like the geometry texts.
  EscapedText before;
  uint64_t number = 0;
  // between runs from the entities to the DXF, and after runs from the DXF to the end of the
  // entry; neither is numbered.
  std::string between, after;
};
using WrittenEntries = std::unordered_map<std::string, std::shared_ptr<const WrittenEntry>>;
// Keyed by part id and replaced by each escapedProjectPieces.
thread_local WrittenEntries lastEntries;

std::shared_ptr<const WrittenEntry> writeEntry(const NestingPart& p, WrittenTexts& written) {
  auto e = std::make_shared<WrittenEntry>();
  e->part = p;
  std::vector<std::string> runs;
  // A part is written two levels in: document, list.
  std::string tail = stringifyJsPieces(
      partEntry(p, written, true),
      [&](std::string& before, uint64_t) {
        runs.push_back(escapedContent(before));
        before.clear();
      },
      2);
  // partEntry has just registered this geometry in `written` through geometryOf.
  e->geometry = written.at(p.entities.get());
  e->before.text = std::make_shared<const std::string>(std::move(runs.at(0)));
  e->before.units = utf16Length(*e->before.text);
  e->number = 2 * nextTextNumber();
  e->between = std::move(runs.at(1));
  e->after = escapedContent(tail);
  return e;
}

// Reuses an entry from this save or the last one only if samePart finds the part unchanged. The
// geometry is then registered under the part's current list address, and if the list object
// differs, a copy holding the current list is stored so that address stays held.
const WrittenEntry& entryOf(const NestingPart& p, WrittenTexts& written, WrittenEntries& entries) {
  std::shared_ptr<const WrittenEntry> e;
  for (const WrittenEntries* kept : {&entries, &lastEntries}) {
    const auto it = kept->find(p.id);
    if (it != kept->end() && samePart(it->second->part, p)) {
      e = it->second;
      break;
    }
  }
  if (e) {
    // Kept by this part's own list: the texts are found by the list's
    // address, which a freed list would hand on to another part's.
    std::shared_ptr<const WrittenGeometry> g = e->geometry;
    if (g->entities != p.entities) {
      auto held = std::make_shared<WrittenGeometry>(*g);
      held->entities = p.entities;
      g = std::move(held);
    }
    written.emplace(p.entities.get(), std::move(g));
  } else
    e = writeEntry(p, written);
  // If two parts share an id, the later one's entry replaces the earlier one in the map.
  return *entries.insert_or_assign(p.id, std::move(e)).first->second;
}

}  // namespace

// Writes the full text. lastWritten then keeps only this layout's geometries, and the texts of
// parts that have gone are dropped.
std::string serializeProject(const NestingLayout& layout) {
  WrittenTexts written;
  std::string text = stringifyJs(projectDocument(layout, written));
  lastWritten = std::move(written);
  return text;
}

// The head carries references 1 and 2 for the lists. At each, the callback writes the list's
// opening and, per part, six pieces: the literal text up to the entry, the numbered head, the
// entities, the between text, the DXF and the after text. An empty list is written inline as [].
// Literal pieces have number 0.
std::vector<ProjectPiece> escapedProjectPieces(const NestingLayout& layout) {
  WrittenTexts written;
  WrittenEntries entries;
  OrderedJson head = projectHead(layout);
  for (size_t i = 0; i < std::size(PART_LISTS); ++i) head[PART_LISTS[i].first] = referenceJson(i + 1);
  std::vector<ProjectPiece> pieces;
  std::string rest = stringifyJsPieces(head, [&](std::string& before, uint64_t list) {
    const auto& parts = layout.*PART_LISTS[list - 1].second;
    if (parts.empty()) return void(before += "[]");
    // As the writer lays out an array member of the document.
    before += "[\n    ";
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i) before += ",\n    ";
      pieces.push_back({escapedContent(before), 0, nullptr});
      before.clear();
      const WrittenEntry& e = entryOf(parts[i], written, entries);
      pieces.push_back({"", e.number, e.before.text, e.before.units});
      pieces.push_back(geometryPiece(e.geometry, true));
      pieces.push_back({e.between, 0, nullptr});
      pieces.push_back(geometryPiece(e.geometry, false));
      pieces.push_back({e.after, 0, nullptr});
    }
    // Closes the list at the document's member indentation; the text after it continues in the
    // next callback's `before` or in `rest`.
    before += "\n  ]";
  });
  pieces.push_back({escapedContent(rest), 0, nullptr});
  lastWritten = std::move(written);
  lastEntries = std::move(entries);
  return pieces;
}

// Returns the kept text, calls the maker when there is none, and gives nullptr for a piece with
// neither, such as a literal piece.
std::shared_ptr<const std::string> pieceText(const ProjectPiece& piece) {
  return piece.shared || !piece.make ? piece.shared : piece.make();
}

// Unknown ids are skipped. A geometry the engine does not keep is written for this answer only and
// is not stored in lastWritten.
std::vector<PartDraftTexts> partDraftTexts(const NestingLayout& layout, const std::vector<std::string>& ids) {
  std::vector<PartDraftTexts> out;
  for (const std::string& id : ids) {
    const NestingPart* part = partById(layout, id);
    if (!part) continue;
    // Written for this answer only unless this engine keeps it already.
    const auto kept = lastWritten.find(part->entities.get());
    const auto g = kept != lastWritten.end() ? kept->second : writeGeometry(part->entities);
    const EscapedText& entities = escapedOnce(*g, true);
    const EscapedText& dxf = escapedOnce(*g, false);
    out.push_back({id, entities.text, dxf.text, entities.units, dxf.units});
  }
  return out;
}

// A part with no kept geometry gets a taken one that records only the given lengths. Piece numbers
// come back only when both lengths match what is held, so a part whose kept text differs in length
// is left out of the answer.
std::vector<TakenDraftTexts> takeDraftTexts(const NestingLayout& layout, const std::vector<PartDraftTexts>& given) {
  std::vector<TakenDraftTexts> out;
  for (const PartDraftTexts& t : given) {
    const NestingPart* part = partById(layout, t.id);
    if (!part) continue;
    const void* key = part->entities.get();
    auto& g = lastWritten[key];
    if (!g) {
      auto taken = std::make_shared<WrittenGeometry>();
      taken->entities = part->entities;
      taken->number = nextTextNumber();
      taken->escapedEntities = {nullptr, t.entitiesUnits, true};
      taken->escapedDxf = {nullptr, t.dxfUnits, true};
      g = std::move(taken);
    }
    // Texts this engine made already count only if they are the ones given.
    const auto held = [](const EscapedText& e, size_t units) { return (e.text || e.taken) && e.units == units; };
    if (held(g->escapedEntities, t.entitiesUnits) && held(g->escapedDxf, t.dxfUnits))
      out.push_back({t.id, entitiesPiece(*g), dxfPiece(*g)});
  }
  return out;
}

// Applies the same size limits and messages as a load, but skips the project's format checks.
OrderedJson parseProjectJson(const std::string& text) { return parseDocument(text); }

// Checks run before the layout is built: format, version and unit, the list types, presence of
// machine (null is allowed), total part count, stock, commonEdge and gap. Then come cut order,
// machine settings, unique instance ids, parts and finally the tray. Any refusal throws and no
// layout is returned.
NestingLayout deserializeProject(const std::string& text) {
  const OrderedJson doc = parseDocument(text);
  if (!doc.is_object() || field(doc, "format") != FORMAT || !isFinite(field(doc, "version")) ||
      doc["version"].get<double>() != 2 || field(doc, "unit") != "mm" || !field(doc, "parts").is_array())
    throw MachineError(BAD_FORMAT);
  if (has(doc, "tray") && !doc["tray"].is_array()) throw MachineError(BAD_TRAY);
  if (has(doc, "componentInstances") && !doc["componentInstances"].is_array())
    throw MachineError(BAD_INSTANCES);
  if (!has(doc, "machine")) throw MachineError(NO_MACHINE);
  // The limit is on both lists together: 3 parts and 2 tray entries count as 5.
  const size_t count = doc["parts"].size() + (has(doc, "tray") ? doc["tray"].size() : 0);
  if (count > MAX_PROJECT_PARTS) throw MachineError(PROJECT_TOO_MANY_PARTS);

  const OrderedJson& stock = field(doc, "stock");
  if (!stock.is_object() || !isFinite(field(stock, "width")) || !isFinite(field(stock, "height")) ||
      !(stock["width"].get<double>() > 0) || !(stock["height"].get<double>() > 0))
    throw MachineError(BAD_STOCK);
  if (!field(doc, "commonEdge").is_boolean()) throw MachineError(BAD_COMMON_EDGE);
  if (!isFinite(field(doc, "gap")) || doc["gap"].get<double>() < 0) throw MachineError(BAD_GAP);

  NestingLayout layout({stock["width"].get<double>(), stock["height"].get<double>()});
  layout.commonEdge = doc["commonEdge"].get<bool>();
  layout.gap = doc["gap"].get<double>();
  if (has(doc, "cutOrder")) {
    const OrderedJson& order = doc["cutOrder"];
    if (!order.is_array() || order.size() > MAX_CUT_ORDER) throw MachineError(BAD_CUT_ORDER);
    layout.setCutOrder(toPlain(order));
  }
  // The settings go through storedMachine on reading as well, so a loaded layout holds the same
  // normalized form a save writes.
  if (!doc["machine"].is_null()) layout.machine = toPlain(storedMachine(toPlain(doc["machine"])));
  std::set<std::string> instanceIds;
  if (has(doc, "componentInstances"))
    for (const auto& i : doc["componentInstances"]) {
      OrderedJson normal = instanceOf(i);
      if (!instanceIds.insert(normal["componentInstanceId"].get<std::string>()).second)
        throw MachineError(DUPLICATE_INSTANCE);
      layout.componentInstances.push_back(toPlain(normal));
    }
  for (const auto& entry : doc["parts"]) readPart(layout, entry, false);
  if (has(doc, "tray"))
    for (const auto& entry : doc["tray"]) readPart(layout, entry, true);
  return layout;
}

}  // namespace sm::nesting
