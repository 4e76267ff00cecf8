// Cutting a part in two along a straight line. Where the line crosses
// material, each half gets a seam that closes its contour; across holes or
// along an existing edge no seam is added.
#include <algorithm>
#include <cmath>

#include "part_segments.hpp"
#include "sheetmetal/merge_sort.hpp"
#include "sheetmetal/nesting/editing.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"
#include "sheetmetal/nesting/nesting_error.hpp"
#include "sheetmetal/nesting/part_dxf.hpp"
#include "sheetmetal/nesting/part_paths.hpp"
#include "sheetmetal/sheet/cutting_paths.hpp"

namespace sm::nesting {
namespace {

using sheet::PathSegment;
using sheet::Point;

// Distance tolerance in mm: it decides which points count as on the line, drops pieces too short
// to keep, and merges crossing positions that nearly coincide.
constexpr double EPS = 1e-7;  // mm
constexpr double TANGENT_EPS = 1e-9;
// Lets a line that passes just outside an arc's circle still count as meeting it; v is clamped
// before acos, so this slack never gives acos an invalid argument.
constexpr double CIRCLE_REACH = 1 + 1e-12;

// The direction and normal are unit vectors, so side() is the signed distance from the line
// (positive on side A) and position() is the distance along it from the origin.
struct Line {
  Point origin, dir, normal;  // normal: left of the direction, side A
  double side(Point p) const { return (p.x - origin.x) * normal.x + (p.y - origin.y) * normal.y; }
  double position(Point p) const { return (p.x - origin.x) * dir.x + (p.y - origin.y) * dir.y; }
  Point at(double pos, double off) const {
    return {origin.x + dir.x * pos + normal.x * off, origin.y + dir.y * pos + normal.y * off};
  }
};

// For example, an angle whose radians are 0 gives dir (1,0) and normal (0,1), so side A is where y
// > c.y.
Line lineOf(const CutLine& c) {
  if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.angle))
    throw NestingError(CUT_LINE_INVALID);
  const double a = sheet::rad(c.angle);
  return {{c.x, c.y}, {std::cos(a), std::sin(a)}, {-std::sin(a), std::cos(a)}};
}

// The exact endpoints are kept at parameters 0 and 1, so pieces still join the neighbouring
// geometry without drift from re-evaluating the segment.
PathSegment pieceOf(const PathSegment& s, double t0, double t1) {
  PathSegment p = s;
  p.start = t0 == 0 ? s.start : sheet::along(s, t0);
  p.end = t1 == 1 ? s.end : sheet::along(s, t1);
  return p;
}

// Parameters in [0, 1] where the segment meets the line.
std::vector<double> roots(const PathSegment& s, const Line& line, bool cut) {
  std::vector<double> t;
  // An endpoint within EPS of the line yields root 0 or 1. A straight segment adds an interior
  // root only on a strict sign change, e.g. d0=2, d1=-6 gives t=0.25.
  const double d0 = line.side(s.start), d1 = line.side(s.end);
  if (std::fabs(d0) <= EPS) t.push_back(0);
  if (std::fabs(d1) <= EPS) t.push_back(1);
  if (!s.isArc()) {
    if ((d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0)) t.push_back(d0 / (d0 - d1));
    return t;
  }
  const sheet::ArcInfo info = sheet::arcInfo(s);
  // A circle point at angle θ has side = side(center) + r·cos(θ − normalAngle), so the crossings
  // lie at normalAngle ± acos(v).
  const double v = -line.side(*s.center) / info.radius;
  if (std::fabs(v) > CIRCLE_REACH) return t;
  // At a tangency both candidate angles coincide, so only one root is kept; on the CUT layer a
  // tangency is refused outright.
  const bool tangent = std::fabs(std::fabs(v) - 1) < TANGENT_EPS;
  const double normalAngle = std::atan2(line.normal.y, line.normal.x);
  const double spread = std::acos(std::clamp(v, -1.0, 1.0));
  for (double angle : {normalAngle + spread, normalAngle - spread}) {
    // This is the angle from the arc's start in its own direction, as a share of its sweep; a
    // share outside [0, 1] is on the circle but off the arc.
    const double swept = sheet::positiveAngle(info.direction * (angle - info.start));
    const double param = info.sweep > 0 ? swept / info.sweep : 0;
    if (param < 0 || param > 1) continue;
    if (tangent && cut) throw NestingError(CUT_LINE_TANGENT);
    t.push_back(param);
    if (tangent) break;
  }
  return t;
}

// Sides collects both halves while segments are sorted. The material flags mark a CUT piece lying
// strictly on that side, and the positions and ends are what the seams are built from.
struct Sides {
  SplitSides entities;
  bool materialA = false, materialB = false;
  std::vector<double> cutPositions;
  std::vector<sheet::Range> onLine;            // CUT pieces lying on the line, as positions
  std::vector<std::pair<double, Point>> ends;  // where cut geometry meets the line

  // The geometry's own point at a position, so seams meet it exactly.
  Point pointAt(const Line& line, double pos) const {
    // Returns the stored point within EPS of pos, so a seam's endpoint equals the geometry's own
    // point rather than a recomputed one.
    for (const auto& [p, pt] : ends)
      if (std::fabs(p - pos) < EPS) return pt;
    return line.at(pos, 0);
  }
};

void sortPieces(Sides& out, const PathSegment& s, const std::string& layer, const Line& line) {
  // Only CUT geometry records crossings, sets the material flags and can reject a tangency; other
  // layers are simply divided.
  const bool cut = layer == "CUT";
  std::vector<double> ts = roots(s, line, cut);
  for (double t : ts) {
    if (!cut) continue;
    const Point p = t == 0 ? s.start : t == 1 ? s.end : sheet::along(s, t);
    out.cutPositions.push_back(line.position(p));
    out.ends.push_back({line.position(p), p});
  }
  // Bracketing with 0 and 1 before sorting; the loop below then drops parameters closer than EPS
  // of length to the last kept one. For example, length 100 and ts {0, 0, 0.5, 1} give cuts {0,
  // 0.5, 1}.
  ts.push_back(0);
  ts.push_back(1);
  stableMergeSort(ts, [](double a, double b) { return a < b; });
  const double length = sheet::segmentLength(s);
  std::vector<double> cuts{0};
  for (double t : ts)
    if ((t - cuts.back()) * length >= EPS) cuts.push_back(t);
  // When the parameter just before 1 was kept and 1 itself was dropped as too close, the last cut
  // is snapped to 1, so the pieces still cover the whole segment.
  if (cuts.back() != 1) cuts.back() = 1;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const PathSegment piece = pieceOf(s, cuts[i], cuts[i + 1]);
    if (sheet::segmentLength(piece) <= EPS) continue;
    // Whichever side the midpoint lies on decides the half; a piece within EPS of the line goes to
    // both halves.
    const double mid = line.side(sheet::along(piece, 0.5));
    if (mid >= -EPS) out.entities.a.push_back(sheet::segmentEntity(piece, layer));
    if (mid <= EPS) out.entities.b.push_back(sheet::segmentEntity(piece, layer));
    if (!cut) continue;
    if (mid > EPS) out.materialA = true;
    if (mid < -EPS) out.materialB = true;
    // Straight CUT pieces lying on the line already close both halves there, so their span is
    // marked as covered and gets no seam.
    if (std::fabs(mid) <= EPS && !piece.isArc()) {
      const double p0 = line.position(piece.start), p1 = line.position(piece.end);
      out.onLine.push_back({std::min(p0, p1), std::max(p0, p1)});
      out.ends.push_back({p0, piece.start});
      out.ends.push_back({p1, piece.end});
    }
  }
}

std::vector<std::vector<PathSegment>> closedCutContours(const std::vector<sheet::SheetEntity>& entities) {
  std::vector<std::vector<PathSegment>> out;
  for (auto& p : partPaths(entities))
    if (p.layer == "CUT" && p.closed) out.push_back(std::move(p.segments));
  return out;
}

// Stretches of [lo, hi] not covered by the ranges.
std::vector<sheet::Range> uncovered(double lo, double hi, std::vector<sheet::Range> covered) {
  stableMergeSort(covered, [](const sheet::Range& a, const sheet::Range& b) { return a.lo < b.lo; });
  std::vector<sheet::Range> out;
  double from = lo;
  for (const auto& r : covered) {
    if (r.hi <= from + EPS || r.lo >= hi - EPS) continue;
    if (r.lo > from + EPS) out.push_back({from, r.lo});
    from = std::max(from, r.hi);
  }
  if (hi - from > EPS) out.push_back({from, hi});
  return out;
}

sheet::SheetEntity seamLine(Point from, Point to) {
  sheet::SheetEntity e;
  e.type = "LINE";
  e.layer = "CUT";
  e.points = {from, to};
  return e;
}

// Positions closer than EPS merge, e.g. {5, 5+1e-8, 12} becomes {5, 12}. Each stretch between
// neighbouring crossings gets a seam only when probes 4·EPS to either side of its midpoint both
// lie inside the closed CUT contours, so holes stay open. Half A's seam runs lo→hi and half B's
// runs hi→lo.
void addSeams(Sides& out, const Line& line, const std::vector<sheet::SheetEntity>& entities) {
  std::vector<double> pos = out.cutPositions;
  stableMergeSort(pos, [](double a, double b) { return a < b; });
  std::vector<double> kept;
  for (double p : pos)
    if (kept.empty() || p - kept.back() >= EPS) kept.push_back(p);
  const auto contours = closedCutContours(entities);
  for (size_t i = 0; i + 1 < kept.size(); ++i) {
    const double mid = (kept[i] + kept[i + 1]) / 2;
    if (!sheet::insideContours(line.at(mid, 4 * EPS), contours) ||
        !sheet::insideContours(line.at(mid, -4 * EPS), contours))
      continue;
    for (const auto& r : uncovered(kept[i], kept[i + 1], out.onLine)) {
      const Point lo = out.pointAt(line, r.lo), hi = out.pointAt(line, r.hi);
      out.entities.a.push_back(seamLine(lo, hi));
      out.entities.b.push_back(seamLine(hi, lo));
    }
  }
}

bool idTaken(const NestingLayout& layout, const std::string& id) {
  if (layout.part(id)) return true;
  return std::any_of(layout.tray.begin(), layout.tray.end(),
                     [&](const NestingPart& p) { return p.id == id; });
}

// For example, if "P-A" is taken, "P-A-2", "P-A-3", … are tried in turn and the first free one is
// returned.
std::string halfId(const NestingLayout& layout, const std::string& base) {
  if (!idTaken(layout, base)) return base;
  for (int n = 2;; ++n)
    if (!idTaken(layout, base + "-" + std::to_string(n))) return base + "-" + std::to_string(n);
}

// The half is checked alone, as a one-part layout tagged with its id, and any overlap report
// rejects the split.
void refuseSelfOverlap(const std::string& id, const std::vector<sheet::SheetEntity>& entities) {
  auto paths = sheet::orderedPaths(singlePartLayout(entities));
  for (auto& p : paths) p.partId = id;
  if (!overlapReport(paths).empty()) throw NestingError(HALVES_OVERLAP);
}

}  // namespace

// Seams are added only after every segment is sorted, because they need all the crossing
// positions. The split fails unless CUT material lies strictly on both sides.
SplitSides splitGeometry(const std::vector<sheet::SheetEntity>& entities, const CutLine& cutLine) {
  const Line line = lineOf(cutLine);
  Sides sides;
  for (const auto& e : entities)
    for (const auto& s : sheet::segments(e))
      if (sheet::segmentLength(s) > EPS) sortPieces(sides, s, e.layer, line);
  if (!sides.materialA || !sides.materialB) throw NestingError(CUT_LINE_MISSES);
  addSeams(sides, line, entities);
  return std::move(sides.entities);
}

std::vector<NestingPart> split(NestingLayout& layout, const std::string& id, const CutLine& line) {
  const NestingPart* p = layout.part(id);
  if (!p) throw NestingError(PART_MISSING + id);
  SplitSides sides = splitGeometry(placedEntitiesOf(*p), line);
  std::vector<NestingPart> halves(2);
  halves[0].id = halfId(layout, id + "-A");
  halves[1].id = halfId(layout, id + "-B");
  halves[0].entities = std::make_shared<const std::vector<sheet::SheetEntity>>(std::move(sides.a));
  halves[1].entities = std::make_shared<const std::vector<sheet::SheetEntity>>(std::move(sides.b));
  for (const auto& h : halves) {
    sheet::bounds(*h.entities);
    refuseSelfOverlap(h.id, *h.entities);
  }
  // Every check that can throw runs before this point, so a refused split leaves the layout
  // untouched. The halves then take the original's place in the parts order.
  const auto at = std::find_if(layout.parts.begin(), layout.parts.end(),
                               [&](const NestingPart& q) { return q.id == id; });
  const auto next = layout.parts.erase(at);
  layout.parts.insert(next, halves.begin(), halves.end());
  return halves;
}

}  // namespace sm::nesting
