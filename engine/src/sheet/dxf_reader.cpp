// The upper layer of the DXF reader: records into entities, annotations and
// warnings. Reading runs in two linear passes over the tags: the first checks
// every group code and finds the unit declaration, the second walks the
// sections and builds the entities.
#include "sheetmetal/sheet/dxf_reader.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <unordered_map>

#include "sheet/dxf_budget.hpp"
#include "sheet/dxf_number.hpp"
#include "sheet/dxf_tags.hpp"
#include "sheetmetal/shown_name.hpp"

namespace sm::sheet {
namespace {

using namespace dxf;

constexpr double DEFAULT_TEXT_HEIGHT = 2.5;  // mm
constexpr int INSUNITS_UNITLESS = 0;
constexpr int INSUNITS_MILLIMETRES = 4;
constexpr int POLYLINE_CLOSED = 1;
constexpr int LWPOLYLINE_PLINEGEN = 128;

constexpr const char* EMPTY_FILE = "文件是空的";
constexpr const char* NOT_PAIRED = "DXF 组码和值不成对";
constexpr const char* NO_UNITS_WARNING = "DXF 未声明毫米单位；按 1 单位 = 1 mm 导入，请用已知尺寸核对原图";
constexpr const char* IMPERIAL_WARNING =
    "DXF 未声明单位，且标为英制图纸（$MEASUREMENT 0）；按 1 单位 = 1 mm "
    "导入，若原图以英寸绘制请先按实际毫米导出";
constexpr const char* UNITLESS_WARNING = "DXF 单位为未指定；按 1 单位 = 1 mm 导入，请用已知尺寸核对原图";
constexpr const char* UNITS_INVALID = "DXF 单位声明无效";
constexpr const char* UNITS_NOT_MM = "仅接受毫米 DXF；请先按实际毫米导出";
constexpr const char* AFTER_EOF = "DXF EOF 后仍有内容";
constexpr const char* SECTION_OPEN = "DXF SECTION 未结束";
constexpr const char* SECTION_UNNAMED = "DXF SECTION 缺少名称";
constexpr const char* SECTION_STRUCTURE = "DXF SECTION/EOF 结构无效";
constexpr const char* NO_SEQEND = "POLYLINE 缺少 SEQEND";
constexpr const char* OUTSIDE_SECTION = "DXF 实体位于 SECTION 外";
constexpr const char* LONE_SEQEND = "孤立的 SEQEND";
constexpr const char* LONE_VERTEX = "孤立的 VERTEX";
constexpr const char* TOO_FEW_VERTICES = "多段线至少需要两个顶点";
constexpr const char* NOT_DEFAULT_PLANE = "排版仅支持默认 XY 平面";
constexpr const char* POLYLINE_FLAGS = "仅支持二维直线/圆弧多段线";
constexpr const char* LWPOLYLINE_ELEVATION = "排版仅支持 Z=0 的平面多段线";
constexpr const char* LWPOLYLINE_COUNT = "LWPOLYLINE 顶点数与声明不符";
constexpr const char* LINE_NOT_FLAT = "排版仅支持平面 XY 几何";
constexpr const char* RADIUS_NOT_POSITIVE = "圆半径必须大于零";
constexpr const char* TEXT_HEIGHT = "文字高度必须大于零";
constexpr const char* UNSUPPORTED = "暂不支持 DXF 实体：";
constexpr const char* INCOMPLETE = "DXF 缺少 ENDSEC 或 EOF，文件可能不完整";
constexpr const char* NO_GEOMETRY = "DXF 没有可排版的几何实体";
constexpr const char* OUT_OF_MEMORY = "DXF 文件过大，内存不足以读取；请拆分图纸后再导入";
constexpr int PAPER_SPACE = 1;  // group 67

// Repeats of one warning kept in the list; the rest are counted in one line.
constexpr size_t REPEATED_WARNINGS_KEPT = 100;

constexpr const char* LAYER_UNMAPPED = "请指定图层用途：";
constexpr const char* NO_CUT_LAYER = "至少指定一个有几何实体的CUT切割图层";

[[noreturn]] void refuse(const std::string& message) { throw GeometryError(message); }

// Nothing to read, a file that stops after a group code, or pairs out of step.
void checkPairs(const DxfLines& lines) {
  if (lines.text().empty()) refuse(EMPTY_FILE);
  const size_t count = lines.lineCount();
  if (count % 2 == 0) return;
  // A last line of digits is a group code whose value never came: the file
  // was cut short there. Anything else in that place is a pair out of step.
  const std::string_view last = trimDxfValue(lines.lastLine());
  if (last.empty() || !std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; }))
    refuse(NOT_PAIRED);
  refuse("DXF 文件不完整（在第 " + std::to_string(count) + " 行中断）");
}

double numberOf(const DxfTag& tag, const std::string& type) {
  const auto v = readDxfNumber(tag.value);
  if (!v) refuse(shownName(type) + " 坐标无效（组码 " + std::to_string(tag.code) + "）");
  return *v;
}

double required(const DxfRecord& r, int code) {
  const DxfTag* t = r.find(code);
  if (!t) refuse(shownName(r.type) + " 坐标无效（组码 " + std::to_string(code) + "）");
  return numberOf(*t, r.type);
}

double optional(const DxfRecord& r, int code, double absent) {
  const DxfTag* t = r.find(code);
  return t ? numberOf(*t, r.type) : absent;
}

std::string layerOf(const DxfRecord& r) {
  const DxfTag* t = r.find(8);
  return t ? std::string(t->value) : std::string("0");
}

// Flags given as a whole number holding no bit beyond `allowed`.
bool flagsWithin(double flags, int allowed) {
  return flags >= 0 && flags <= 0xFFFF && flags == std::floor(flags) &&
         (static_cast<int>(flags) & ~allowed) == 0;
}

// ---- units ----------------------------------------------------------------

enum class Units { Undeclared, Imperial, Unitless, Millimetres };

// The tags of a header variable (group 9): those after it, up to the next 9.
std::optional<std::pair<size_t, size_t>> headerVariable(const DxfRecord& header, std::string_view name) {
  const auto& tags = header.tags;
  size_t i = 0;
  while (i < tags.size() && !(tags[i].code == 9 && tags[i].value == name)) ++i;
  if (i == tags.size()) return std::nullopt;
  size_t end = i + 1;
  while (end < tags.size() && tags[end].code != 9) ++end;
  return std::pair{i + 1, end};
}

// $MEASUREMENT 0 marks a drawing made in inches and feet.
bool markedImperial(const DxfRecord& header) {
  const auto range = headerVariable(header, "$MEASUREMENT");
  if (!range) return false;
  for (size_t i = range->first; i < range->second; ++i)
    if (header.tags[i].code == 70) return readDxfNumber(header.tags[i].value) == 0.0;
  return false;
}

// $INSUNITS (group 9) and the first group 70 after it, before the next 9.
Units headerUnits(const DxfRecord& header) {
  const auto range = headerVariable(header, "$INSUNITS");
  if (!range) return markedImperial(header) ? Units::Imperial : Units::Undeclared;
  for (size_t i = range->first; i < range->second; ++i) {
    const DxfTag& tag = header.tags[i];
    if (tag.code != 70) continue;
    const auto v = readDxfNumber(tag.value);
    if (!v || *v != std::floor(*v)) refuse(UNITS_INVALID);
    if (*v == INSUNITS_UNITLESS) return Units::Unitless;
    if (*v == INSUNITS_MILLIMETRES) return Units::Millimetres;
    refuse(UNITS_NOT_MM);
  }
  refuse(UNITS_INVALID);
}

bool isGeometryType(const std::string& type) {
  return type == "LINE" || type == "ARC" || type == "CIRCLE" || type == "LWPOLYLINE" || type == "POLYLINE";
}

struct FirstPass {
  Units units = Units::Undeclared;
  size_t geometryRecords = 0;  // at most this many entities will be kept
  size_t textRecords = 0;      // at most this many annotations
  size_t mostTags = 0;         // the most tags any record holds
};

// Walks every tag once, so that every group code is checked before the
// units are judged; the first SECTION named HEADER declares them. Only
// SECTION records are gathered, until that header is found. What the second
// pass will hold is charged here, before anything is built.
FirstPass firstPass(std::string_view text, DxfBudget& budget) {
  DxfTagReader tags(text);
  DxfTag tag;
  FirstPass pass;
  std::optional<DxfRecord> header;
  DxfRecord section;
  bool inSection = false;
  size_t recordTags = 0;
  auto judgeSection = [&] {
    const DxfTag* name = section.find(2);
    if (name && name->value == "HEADER") header = std::move(section);
  };
  while (tags.next(tag)) {
    if (tag.code != 0) {
      ++recordTags;
      if (inSection) {
        if (section.tags.size() == section.tags.capacity())
          budget.charge((section.tags.size() + 1) * sizeof(DxfTag));
        section.tags.push_back(tag);
      }
      continue;
    }
    if (inSection) judgeSection();
    pass.mostTags = std::max(pass.mostTags, recordTags);
    recordTags = 0;
    const std::string type = upperCaseType(tag.value);
    if (isGeometryType(type)) ++pass.geometryRecords;
    if (type == "TEXT") ++pass.textRecords;
    inSection = !header && type == "SECTION";
    section.tags.clear();
  }
  if (inSection) judgeSection();
  pass.mostTags = std::max(pass.mostTags, recordTags);
  budget.charge(pass.geometryRecords * sizeof(SheetEntity) + pass.textRecords * sizeof(SheetAnnotation) +
                pass.mostTags * sizeof(DxfTag));
  if (header) pass.units = headerUnits(*header);
  return pass;
}

// ---- entities ---------------------------------------------------------------

void requireDefaultPlane(const DxfRecord& r) {
  const double z = optional(r, 30, 0);
  const double ex = optional(r, 210, 0), ey = optional(r, 220, 0), ez = optional(r, 230, 1);
  if (z != 0 || ex != 0 || ey != 0 || ez != 1) refuse(NOT_DEFAULT_PLANE);
}

SheetEntity entityOf(const char* type, const DxfRecord& r) {
  SheetEntity e;
  e.type = type;
  e.layer = layerOf(r);
  return e;
}

SheetEntity lineOf(const DxfRecord& r) {
  const double x0 = required(r, 10), y0 = required(r, 20);
  const double x1 = required(r, 11), y1 = required(r, 21);
  if (optional(r, 31, 0) != 0) refuse(LINE_NOT_FLAT);
  SheetEntity e = entityOf("LINE", r);
  e.points = {point(x0, y0), point(x1, y1)};
  return e;
}

SheetEntity circleOrArcOf(const DxfRecord& r) {
  const bool isArc = r.type == "ARC";
  const double x = required(r, 10), y = required(r, 20), radius = required(r, 40);
  const double a0 = isArc ? required(r, 50) : NAN, a1 = isArc ? required(r, 51) : NAN;
  if (!(radius > 0)) refuse(RADIUS_NOT_POSITIVE);
  SheetEntity e = entityOf(isArc ? "ARC" : "CIRCLE", r);
  e.points = {point(x, y)};
  e.x = x;
  e.y = y;
  e.r = radius;
  e.a0 = a0;
  e.a1 = a1;
  return e;
}

// Groups in order: 10 opens a vertex, 20 sets its y, 42 its bulge; a vertex
// without both coordinates is dropped.
SheetEntity lwpolylineOf(const DxfRecord& r) {
  const double flags = optional(r, 70, 0);
  if (!flagsWithin(flags, POLYLINE_CLOSED | LWPOLYLINE_PLINEGEN)) refuse(POLYLINE_FLAGS);
  SheetEntity e = entityOf("POLYLINE", r);
  e.closed = static_cast<int>(flags) & POLYLINE_CLOSED;
  struct Vertex {
    double x = 0, y = 0, bulge = 0;
    bool open = false, hasY = false;
  } v;
  // One allocation each instead of doubling through a hundred vertices.
  const auto opened =
      std::count_if(r.tags.begin(), r.tags.end(), [](const DxfTag& t) { return t.code == 10; });
  e.points.reserve(opened);
  e.bulges.reserve(opened);
  auto keep = [&] {
    if (!v.open || !v.hasY) return;
    e.points.push_back(point(v.x, v.y));
    e.bulges.push_back(v.bulge);
  };
  for (const DxfTag& t : r.tags) {
    if (t.code == 10) {
      keep();
      v = Vertex{numberOf(t, r.type), 0, 0, true, false};
    } else if (t.code == 20) {
      v.y = numberOf(t, r.type);
      v.hasY = true;
    } else if (t.code == 42) {
      v.bulge = numberOf(t, r.type);
    } else if (t.code == 38) {
      if (numberOf(t, r.type) != 0) refuse(LWPOLYLINE_ELEVATION);
    }
  }
  keep();
  if (e.points.size() < 2) refuse(TOO_FEW_VERTICES);
  if (r.find(90) && required(r, 90) != static_cast<double>(e.points.size())) refuse(LWPOLYLINE_COUNT);
  return e;
}

SheetAnnotation textOf(const DxfRecord& r) {
  const double halign = optional(r, 72, 0), valign = optional(r, 73, 0);
  const double x = optional(r, 10, 0), y = optional(r, 20, 0);
  const bool aligned = halign != 0 || valign != 0;
  const Point at = aligned ? Point{optional(r, 11, x), optional(r, 21, y)} : Point{x, y};
  const double height = optional(r, 40, DEFAULT_TEXT_HEIGHT);
  if (!(height > 0)) refuse(TEXT_HEIGHT);
  const DxfTag* text = r.find(1);
  SheetAnnotation a;
  const Point p = point(at.x, at.y);
  a.x = p.x;
  a.y = p.y;
  a.height = height;
  a.text = text ? std::string(text->value) : std::string();
  a.angle = optional(r, 50, 0);
  a.anchor = halign == 2 ? "end" : halign == 1 ? "middle" : "start";
  return a;
}

bool isAnnotationOnly(const std::string& type) {
  return type == "TEXT" || type == "MTEXT" || type == "DIMENSION" || type == "POINT";
}

class EntityBuilder {
 public:
  // Entities go to `handOver` when one is given, else into the document.
  EntityBuilder(DxfDocument& doc, DxfBudget& budget, const std::function<void(SheetEntity&&)>* handOver)
      : doc_(doc), budget_(budget), handOver_(handOver) {}

  void take(const DxfRecord& r) {
    if (afterEof_) refuse(AFTER_EOF);
    if (r.type == "SECTION") return openSection(r);
    if (r.type == "ENDSEC") return closeSection();
    if (r.type == "EOF") return endOfFile();
    if (!section_) refuse(OUTSIDE_SECTION);
    if (*section_ == "ENTITIES") entity(r);
  }

  void finish() {
    if (polylineOpen()) refuse(NO_SEQEND);
    if (section_ || !afterEof_) refuse(INCOMPLETE);
    if (!sawEntities_ || kept_ == 0) refuse(NO_GEOMETRY);
    if (paperSpace_ > 0)
      warn("图纸空间实体 " + std::to_string(paperSpace_) + " 个未读入（图框、标题栏等不进入排版）");
    for (const auto& [text, count] : repeats_)
      if (count > REPEATED_WARNINGS_KEPT)
        warn("另有 " + std::to_string(count - REPEATED_WARNINGS_KEPT) + " 条同样的提示未列出：" + text);
  }

  // Warnings in the order met; past REPEATED_WARNINGS_KEPT of one text only
  // the count grows.
  void warn(const std::string& text) {
    if (++repeats_[text] > REPEATED_WARNINGS_KEPT) return;
    doc_.warnings.push_back(text);
    budget_.charge(sizeof(std::string) + heapBytes(doc_.warnings.back()));
  }

 private:
  void openSection(const DxfRecord& r) {
    if (section_) refuse(SECTION_OPEN);
    const DxfTag* name = r.find(2);
    if (!name || name->value.empty()) refuse(SECTION_UNNAMED);
    section_ = std::string(name->value);
    sawEntities_ = sawEntities_ || *section_ == "ENTITIES";
  }

  void closeSection() {
    if (!section_) refuse(SECTION_STRUCTURE);
    if (polylineOpen()) refuse(NO_SEQEND);
    section_.reset();
  }

  void endOfFile() {
    if (polylineOpen()) refuse(NO_SEQEND);
    if (section_) refuse(SECTION_STRUCTURE);
    afterEof_ = true;
  }

  bool polylineOpen() const { return polyline_ || paperPolyline_; }

  // Paper space (group 67 = 1) holds frames and title blocks, never parts:
  // counted and passed over, a paper-space POLYLINE with its vertices.
  void entity(const DxfRecord& r) {
    if (paperPolyline_) return passPaperVertex(r);
    if (r.type == "SEQEND") return closePolyline();
    if (r.type == "VERTEX") return addVertex(r);
    if (polyline_) refuse(NO_SEQEND);
    if (optional(r, 67, 0) == PAPER_SPACE) {
      ++paperSpace_;
      paperPolyline_ = r.type == "POLYLINE";
      return;
    }
    if (!isGeometryType(r.type) && !isAnnotationOnly(r.type)) refuse(UNSUPPORTED + shownName(r.type));
    requireDefaultPlane(r);
    if (r.type == "POLYLINE") return openPolyline(r);
    if (r.type == "LWPOLYLINE") return keep(lwpolylineOf(r));
    if (r.type == "LINE") return keep(lineOf(r));
    if (r.type == "ARC" || r.type == "CIRCLE") return keep(circleOrArcOf(r));
    if (r.type == "TEXT") {
      doc_.annotations.push_back(textOf(r));
      budget_.charge(heapBytes(doc_.annotations.back().text));
    }
    warn("非切割实体 " + r.type + " 未进入切割路径");
  }

  void passPaperVertex(const DxfRecord& r) {
    if (r.type == "SEQEND")
      paperPolyline_ = false;
    else if (r.type != "VERTEX")
      refuse(NO_SEQEND);
  }

  // The entity's vector was reserved and charged in the first pass; what
  // the entity holds on the heap is charged here.
  void keep(SheetEntity e) {
    budget_.charge(heapBytes(e.layer) + e.points.capacity() * sizeof(Point) +
                   e.bulges.capacity() * sizeof(double));
    pass(std::move(e));
  }

  void pass(SheetEntity&& e) {
    ++kept_;
    if (handOver_)
      (*handOver_)(std::move(e));
    else
      doc_.entities.push_back(std::move(e));
  }

  void openPolyline(const DxfRecord& r) {
    const double flags = optional(r, 70, 0);
    if (!flagsWithin(flags, POLYLINE_CLOSED)) refuse(POLYLINE_FLAGS);
    polyline_ = entityOf("POLYLINE", r);
    polyline_->closed = static_cast<int>(flags) & POLYLINE_CLOSED;
  }

  // The vertex's own layer and flags are not read: the polyline's hold.
  void addVertex(const DxfRecord& r) {
    if (!polyline_) refuse(LONE_VERTEX);
    requireDefaultPlane(r);
    const double x = required(r, 10), y = required(r, 20), bulge = optional(r, 42, 0);
    if (polyline_->points.size() == polyline_->points.capacity())
      budget_.charge((polyline_->points.size() + 1) * (sizeof(Point) + sizeof(double)));
    polyline_->points.push_back(point(x, y));
    polyline_->bulges.push_back(bulge);
  }

  void closePolyline() {
    if (!polyline_) refuse(LONE_SEQEND);
    if (polyline_->points.size() < 2) refuse(TOO_FEW_VERTICES);
    budget_.charge(heapBytes(polyline_->layer));
    pass(std::move(*polyline_));
    polyline_.reset();
  }

  DxfDocument& doc_;
  DxfBudget& budget_;
  const std::function<void(SheetEntity&&)>* handOver_;
  size_t kept_ = 0;
  std::optional<std::string> section_;
  std::optional<SheetEntity> polyline_;
  bool paperPolyline_ = false;
  size_t paperSpace_ = 0;
  std::unordered_map<std::string, size_t> repeats_;
  bool afterEof_ = false;
  bool sawEntities_ = false;
};

DxfDocument readDocument(std::string_view text, const std::function<void(SheetEntity&&)>* handOver) {
  DxfBudget budget(text.size());
  const DxfLines lines(text);
  checkPairs(lines);
  DxfDocument doc;
  const FirstPass pass = firstPass(lines.text(), budget);
  // Growing a vector of hundreds of thousands of entities would move them
  // all several times over.
  if (!handOver) doc.entities.reserve(pass.geometryRecords);
  doc.annotations.reserve(pass.textRecords);
  EntityBuilder builder(doc, budget, handOver);
  switch (pass.units) {
    case Units::Undeclared:
      builder.warn(NO_UNITS_WARNING);
      break;
    case Units::Imperial:
      builder.warn(IMPERIAL_WARNING);
      break;
    case Units::Unitless:
      builder.warn(UNITLESS_WARNING);
      break;
    case Units::Millimetres:
      doc.unitsDeclared = true;
      break;
  }
  DxfRecordReader records(lines.text());
  DxfRecord r;
  r.tags.reserve(pass.mostTags);
  while (records.next(r)) builder.take(r);
  builder.finish();
  return doc;
}

bool isLayerTarget(const std::string& t) {
  return t == "CUT" || t == "BEND" || t == "CENTER" || t == "MARK" || t == "IGNORE";
}

}  // namespace

DxfDocument parseDxfR12(std::string_view text) {
  try {
    return readDocument(text, nullptr);
  } catch (const std::bad_alloc&) {
    refuse(OUT_OF_MEMORY);
  }
}

DxfDocument parseDxfR12(std::string_view text, const std::function<void(SheetEntity&&)>& take) {
  try {
    return readDocument(text, &take);
  } catch (const std::bad_alloc&) {
    refuse(OUT_OF_MEMORY);
  }
}

DxfDocument mapDxfLayers(const DxfDocument& document, const DxfLayerMapping& mapping) {
  std::unordered_map<std::string, std::string> targets;
  for (const auto& [layer, target] : mapping) targets.emplace(layer, target);
  DxfDocument out = document;
  out.entities.clear();
  bool anyCut = false;
  for (const SheetEntity& e : document.entities) {
    const auto it = targets.find(e.layer);
    if (it == targets.end() || !isLayerTarget(it->second)) refuse(LAYER_UNMAPPED + shownName(e.layer));
    if (it->second == "IGNORE") continue;
    anyCut = anyCut || it->second == "CUT";
    out.entities.push_back(e);
    out.entities.back().layer = it->second;
  }
  if (!anyCut) refuse(NO_CUT_LAYER);
  return out;
}

}  // namespace sm::sheet
