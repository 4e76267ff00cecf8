// Kernel drawing records to millimetre SheetGeometry: scaled by the unit
// factor, mirrored in y once, true circles and arcs kept exact.
#include "sheetmetal/component_drawing/drawing_adapter.hpp"

#include <cmath>

#include "sheetmetal/kernel/profile_json.hpp"
#include "sheetmetal/radian_tolerances.hpp"

namespace sm::sheet {
namespace {

using sm::kernel::DrawingRecord;
using sm::kernel::Pt;

// Message of the GeometryError that checkScale throws.
constexpr const char* SCALE_ERROR = "图纸比例必须为正数";
// Consecutive points closer than this, in drawing units, count as one.
constexpr double DUPLICATE_POINT = 1e-7;  // drawing units
// Looser distance for a closed record's last point repeating its first.
constexpr double CLOSING_POINT = 1e-6;    // drawing units
// A segment shorter than two steps of a machine's 0.001 mm coordinates could
// be written as a move to where the torch already is, which the machine
// programs refuse; such a point is a duplicate at any drawing scale.
constexpr double MIN_SEGMENT_MM = 0.002;

bool finite(const Pt& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

// Linear search of layerTable by key; an unknown key yields null and entityOf drops the record.
const LayerRow* layerOf(const std::string& key) {
  for (const auto& row : layerTable())
    if (row.key == key) return &row;
  return nullptr;
}

// Every vertex's bulge, by the record's own point indices.
std::vector<double> recordBulges(const DrawingRecord& r) {
  std::vector<double> bulges(r.p.size(), 0.0);
  // Requires r.arcs to hold a value; entityOf calls this only then.
  for (const auto& a : *r.arcs) {
    const double sweep = a.a1 - a.a0;
    // Arcs with no chords, a non-finite sweep or a turn below NO_TURN_RAD leave their chords
    // straight.
    if (a.i1 <= a.i0 || !std::isfinite(sweep) || std::fabs(sweep) < NO_TURN_RAD) continue;
    // A bulge is the tangent of a quarter of a chord's swept angle, and the arc's sweep is split
    // evenly over its i1 - i0 chords. Example: a sweep of pi/2 over two chords gives each
    // tan(pi/16), about 0.199.
    const double b = std::tan(sweep / (4.0 * (a.i1 - a.i0)));
    // Indices are clipped to the point range; a later arc overwrites an earlier one where they
    // overlap.
    for (int i = std::max(a.i0, 0); i < a.i1 && static_cast<size_t>(i) < bulges.size(); ++i) bulges[i] = b;
  }
  return bulges;
}

// points and bulges stay the same length, index for index; closed is set only by closeUp.
struct Vertices {
  std::vector<Pt> points;
  std::vector<double> bulges;  // bulge of the chord leaving each point
  bool closed = false;
};

// Example: at scale 2 a distance of 0.0008 becomes 0.0016 mm, under MIN_SEGMENT_MM, so the points
// count as one.
bool samePoint(const Pt& a, const Pt& b, double tolerance, double scale) {
  const double d = std::hypot(a[0] - b[0], a[1] - b[1]);
  return d <= tolerance || d * scale <= MIN_SEGMENT_MM;
}

// Finite points without near-duplicates. A dropped point's chord is the one
// that carries on: its bulge moves to the kept point before it, so every
// bulge stays on the chord it was made for.
Vertices keptVertices(const DrawingRecord& r, const std::vector<double>& bulges, double scale) {
  Vertices v;
  for (size_t i = 0; i < r.p.size(); ++i) {
    const Pt& p = r.p[i];
    if (!finite(p)) {
      // The dropped point's chord now runs on from the last kept point, so that point takes its
      // bulge; before any point is kept the bulge is lost.
      if (!v.bulges.empty()) v.bulges.back() = bulges[i];
      continue;
    }
    if (!v.points.empty() && samePoint(p, v.points.back(), DUPLICATE_POINT, scale)) {
      v.bulges.back() = bulges[i];
      continue;
    }
    v.points.push_back(p);
    v.bulges.push_back(bulges[i]);
  }
  return v;
}

// A closing point repeating the first goes; the chord before it keeps its bulge.
void closeUp(Vertices& v, bool closed, double scale) {
  const size_t n = v.points.size();
  // More than three points are required so that a triangle written with a repeated closing point
  // still keeps three. Example: a closed square given as five points loses its fifth.
  if (closed && n > 3 && samePoint(v.points[n - 1], v.points[0], CLOSING_POINT, scale)) {
    v.points.pop_back();
    v.bulges.pop_back();
  }
  // Two points or fewer enclose nothing and stay open.
  v.closed = closed && v.points.size() > 2;
}

// Scaling only; the y mirror comes later in toSheet through transformEntity.
std::vector<Point> scaled(const std::vector<Pt>& pts, double scale) {
  std::vector<Point> out;
  for (const Pt& p : pts) out.push_back({p[0] * scale, p[1] * scale});
  return out;
}

std::optional<SheetEntity> entityOf(const DrawingRecord& r, double scale) {
  const LayerRow* row = layerOf(r.l);
  if (!row) return std::nullopt;
  SheetEntity e;
  e.layer = row->layer;
  // A circle record ignores its points; the scaled centre is stored as x, y and as the single
  // point.
  if (r.circ) {
    const double cx = (*r.circ)[0] * scale, cy = (*r.circ)[1] * scale, radius = (*r.circ)[2] * scale;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radius) || radius <= 0)
      return std::nullopt;
    e.type = "CIRCLE";
    e.x = cx, e.y = cy, e.r = radius;
    e.points = {{cx, cy}};
    return e;
  }
  const bool arcs = r.arcs.has_value();
  Vertices v = keptVertices(r, arcs ? recordBulges(r) : std::vector<double>(r.p.size(), 0.0), scale);
  // A record with arcs needs three kept points, any other two.
  if (v.points.size() < (arcs ? 3u : 2u)) return std::nullopt;
  closeUp(v, r.c, scale);
  e.points = scaled(v.points, scale);
  // Only an open two-point record without arcs becomes a LINE. Bulges are ratios, so they need no
  // scaling, and they are attached only when the record had arcs.
  if (!arcs && !v.closed && v.points.size() == 2) {
    e.type = "LINE";
    return e;
  }
  e.type = "POLYLINE";
  e.closed = v.closed;
  if (arcs) e.bulges = v.bulges;
  return e;
}

void checkScale(double scale) {
  if (!std::isfinite(scale) || scale <= 0) throw GeometryError(SCALE_ERROR);
}

}  // namespace

const std::vector<LayerRow>& layerTable() {
  // Built once on first call; each row pairs a record key with a layer name and a label.
  static const std::vector<LayerRow> table{{"cut", "CUT", "切割轮廓"},
                                           {"bend", "BEND", "折弯 / 成形线"},
                                           {"roll", "ROLL", "滚压母线 / 站线"},
                                           {"ctr", "CENTER", "中心线"},
                                           {"mark", "MARK", "尺寸标记 / 引线"}};
  return table;
}

SheetGeometry toSheet(const Figure& figure, double scale) {
  // A bad scale throws before any record is read.
  checkScale(scale);
  PartTransform mirror;
  mirror.mirrorY = true;
  std::vector<SheetEntity> entities;
  // clean drops construction lines first; records with an unknown layer or unusable geometry yield
  // no entity.
  for (const auto& r : clean(figure.geo))
    if (auto e = entityOf(r, scale)) entities.push_back(transformEntity(*e, mirror));
  std::vector<SheetAnnotation> notes;
  for (const auto& n : figure.annotations)
    notes.push_back({n.x * scale, -n.y * scale, n.height * scale, n.text, -n.angle, n.anchor});
  return makeSheetGeometry(std::move(entities), std::move(notes));
}

SheetGeometry fromProfileFlat(const sm::kernel::PageOutline& flat, double scale, bool includeBends) {
  Figure f;
  for (const auto& c : flat.cuts) f.geo.push_back(DrawingRecord{"cut", true, c, std::nullopt, std::nullopt});
  if (includeBends)
    for (const auto& b : flat.bends)
      f.geo.push_back(DrawingRecord{"bend", false, b, std::nullopt, std::nullopt});
  return toSheet(f, scale);
}

ProfileResult profileResult(sm::kernel::ProfileSpec prof, std::optional<double> seam,
                            const Flatten& flatten) {
  // An absent seam means no end lap; the result pairs the spec used with its flat width.
  prof.endLap = seam.value_or(0);
  const auto flat = flatten(prof);
  return {prof, flat.right - flat.left};
}

std::optional<SheetGeometry> fromOutput(const sm::catalogue::ComponentOutput* output, double scale,
                                        const Flatten& flatten, OutputSelection selection) {
  if (!output || output->err) return std::nullopt;
  // A profile output is flattened afresh, with bends only under automatic selection.
  if (output->profile)
    return fromProfileFlat(flatten(output->profile->get<sm::kernel::ProfileSpec>()), scale,
                           selection.automatic);
  const sm::kernel::Records* records = nullptr;
  // Manual selection takes cutGeo alone; automatic prefers nestingGeo and falls back to cutGeo
  // only when nestCutOnly is set.
  if (!selection.automatic)
    records = output->cutGeo ? &*output->cutGeo : nullptr;
  else if (output->nestingGeo)
    records = &*output->nestingGeo;
  else if (selection.nestCutOnly && output->cutGeo)
    records = &*output->cutGeo;
  if (!records || records->empty()) return std::nullopt;
  return toSheet(Figure{*records, {}}, scale);
}

SheetGeometry mergeCutGeometry(const SheetGeometry& drawing, const SheetGeometry& direct) {
  size_t cuts = 0;
  for (const auto& e : drawing.entities) cuts += e.layer == "CUT";
  std::vector<SheetEntity> out;
  // With no drawn cuts, the direct entities lead and every drawing entity follows.
  if (cuts == 0) out = direct.entities;
  size_t rank = 0;
  for (const auto& e : drawing.entities) {
    if (e.layer != "CUT") {
      out.push_back(e);
      continue;
    }
    // Equal counts replace cut for cut, in order; otherwise all direct entities go where the first
    // drawn cut stood and the other drawn cuts are dropped. Example: MARK, CUT, CUT, BEND with
    // direct A, B, C gives MARK, A, B, C, BEND.
    if (cuts == direct.entities.size())
      out.push_back(direct.entities[rank]);
    else if (rank == 0)
      out.insert(out.end(), direct.entities.begin(), direct.entities.end());
    ++rank;
  }
  return makeSheetGeometry(std::move(out), drawing.annotations);
}

std::optional<SheetGeometry> composeFigure(const Figure& figure, double scale, const SheetGeometry* direct,
                                           double maxCoordinate) {
  for (const auto& r : figure.geo) {
    // A coordinate larger than maxCoordinate refuses the whole figure; NaN compares false and
    // passes here, to be dropped by later finite checks.
    for (const Pt& p : r.p)
      if (std::fabs(p[0]) > maxCoordinate || std::fabs(p[1]) > maxCoordinate) return std::nullopt;
    if (r.circ && (std::fabs((*r.circ)[0]) > maxCoordinate || std::fabs((*r.circ)[1]) > maxCoordinate))
      return std::nullopt;
  }
  const SheetGeometry drawn = toSheet(figure, scale);
  return direct ? mergeCutGeometry(drawn, *direct) : drawn;
}

}  // namespace sm::sheet
