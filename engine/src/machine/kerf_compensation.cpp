// Kerf compensation: outer contours and islands grow by half the kerf, holes
// shrink, full circles stay true circles with a new radius.
#include <algorithm>
#include <cmath>
#include <map>

#include "machine/ordered_cuts.hpp"
#include "sheetmetal/machine/machine_paths.hpp"
#include "sheetmetal/machine/postprocessors.hpp"
#include "sheetmetal/nesting/contour_polygon.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"
#include "sheetmetal/sheet/cutting_paths.hpp"
#include "sheetmetal/sheet/mm_tolerances.hpp"
#include "sheetmetal/sheet/sheet_paths_json.hpp"

namespace sm::machine {
namespace {

// Zero kerf is accepted separately; any non-zero kerf must lie in this range.
constexpr double KERF_MIN = 0.002, KERF_MAX = 1000000;  // mm, when not zero
constexpr double OFFSET_TOLERANCE = 0.002;              // mm, or kerf / 50 when smaller
// Points nearer than this to their neighbours are removed by the polygon clean-up.
constexpr double CLEAN_DISTANCE = 0.0005;               // mm
constexpr double CLEAN_DEVIATION = 0.001;               // mm
// Tolerance on the summed sweep of a full circle.
constexpr double SWEEP_EPS = 1e-8;
constexpr double COORD_LIMIT = 1e7;  // mm
// A kerf so wide that its round corners, sampled finely enough for the
// machine, hold more points than any contour may: refused by its real cause.
constexpr const char* KERF_TOO_LARGE = "割缝过大，补偿后的轮廓点数超出上限，请减小割缝";

// Absent or null gives 0. Numeric text such as "1" is refused, since `isNumber` accepts only real
// numbers and tagged ones.
double kerfOf(const Json& config) {
  if (!given(config, "kerf")) return 0;
  const Json& v = config["kerf"];
  const double kerf = numberOf(v);
  if (!isNumber(v) || !std::isfinite(kerf) || kerf < 0) throw MachineError("割缝必须为非负毫米数值");
  return kerf;
}

// The layout's cut order fills in only when the config gives none. A "commonEdge" key that is
// present, even as null, keeps the config's value.
sheet::OrderConfig orderConfig(const nesting::NestingLayout& layout, const Json& config) {
  Json c = config;
  if (!given(c, "cutOrder") && layout.cutOrder) c["cutOrder"] = *layout.cutOrder;
  if (!c.contains("commonEdge")) c["commonEdge"] = layout.commonEdge;
  return sheet::orderConfigArg(c);
}

// Every compensated point passes through here, so a kerf that pushes geometry past ±1e7 mm fails
// as a coordinate-range error.
sheet::Point checked(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > COORD_LIMIT || std::fabs(y) > COORD_LIMIT)
    throw sheet::GeometryError(sheet::COORD_RANGE_ERROR);
  return {x, y};
}

// Every segment an arc about one centre with one radius, sweeps adding up to 2π.
bool fullCircle(const std::vector<sheet::PathSegment>& segs) {
  if (segs.empty() || !segs[0].isArc()) return false;
  const sheet::Point c = *segs[0].center;
  const double r = sheet::arcInfo(segs[0]).radius;
  double sweep = 0;
  for (const auto& s : segs) {
    if (!s.isArc()) return false;
    const sheet::ArcInfo a = sheet::arcInfo(s);
    if (std::hypot(s.center->x - c.x, s.center->y - c.y) > sheet::COINCIDENT_MM ||
        std::fabs(a.radius - r) > sheet::COINCIDENT_MM)
      return false;
    sweep += a.sweep;
  }
  // Four quarter arcs about one centre sum to 2π and pass. A half circle, or arcs about two
  // centres, stays a polygon offset.
  return std::fabs(sweep - sheet::TAU) <= SWEEP_EPS;
}

std::vector<sheet::PathSegment> resizedCircle(const std::vector<sheet::PathSegment>& segs, double offset,
                                              double tolerance) {
  // `offset` is signed, so a hole of radius 3 with kerf 2 gives r = 2, and a hole of radius 1 with
  // kerf 2 vanishes.
  const double r = sheet::arcInfo(segs[0]).radius + offset;
  if (r <= tolerance) throw MachineError("割缝过大，圆孔补偿后消失");
  // The checks after compensation sample the circle as the layout's are.
  if (sheet::PI / std::acos(1 - nesting::NEST_TOL / r) > nesting::MAX_CONTOUR_POINTS)
    throw MachineError(KERF_TOO_LARGE);
  std::vector<sheet::PathSegment> out = segs;
  for (auto& s : out) {
    const sheet::Point c = *s.center;
    // Each end moves along its own ray from the centre, so start and end angles, and with them the
    // sweeps, stay the same.
    auto radial = [&](sheet::Point p) {
      const double a = std::atan2(p.y - c.y, p.x - c.x);
      return checked(c.x + r * std::cos(a), c.y + r * std::sin(a));
    };
    s.start = radial(s.start);
    s.end = radial(s.end);
  }
  // Consecutive arcs share their moved ends exactly.
  for (size_t i = 0; i + 1 < out.size(); ++i) out[i + 1].start = out[i].end;
  // Closes the ring: the first arc starts exactly where the last one ends.
  out.front().start = out.back().end;
  return out;
}

// The projection is clamped to the segment, and a degenerate segment measures the distance to `a`.
double distanceToSegment(const ClipperLib::IntPoint& p, const ClipperLib::IntPoint& a,
                         const ClipperLib::IntPoint& b) {
  const double px = geometry::fromGrid(p.X), py = geometry::fromGrid(p.Y);
  const double ax = geometry::fromGrid(a.X), ay = geometry::fromGrid(a.Y);
  const double bx = geometry::fromGrid(b.X), by = geometry::fromGrid(b.Y);
  const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  const double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

}  // namespace

// Every cleaned point must equal a distinct raw point. In raw order, going round the ring, every
// raw point dropped between two kept neighbours must lie within 0.001 mm of the chord joining
// them; otherwise the clean-up changed the contour and is refused.
void checkCleanUp(const geometry::GridPath& raw, const geometry::GridPath& cleaned) {
  std::vector<int> keptAt;  // raw index of each cleaned point
  std::vector<bool> used(raw.size(), false);
  for (const auto& q : cleaned) {
    int found = -1;
    for (size_t i = 0; i < raw.size(); ++i)
      if (!used[i] && raw[i] == q) {
        found = static_cast<int>(i);
        break;
      }
    if (found < 0) throw MachineError("割缝补偿后的轮廓点无效");
    used[found] = true;
    keptAt.push_back(found);
  }
  std::vector<int> order = keptAt;
  std::sort(order.begin(), order.end());
  const size_t n = raw.size();
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t from = order[k], to = order[(k + 1) % order.size()];
    for (size_t i = (from + 1) % n; i != to; i = (i + 1) % n)
      if (distanceToSegment(raw[i], raw[from], raw[to]) > CLEAN_DEVIATION)
        throw MachineError("割缝精度清理改变轮廓超过0.001mm");
  }
}

namespace {

std::vector<sheet::PathSegment> offsetContour(const geometry::GridPath& polygon, double offset,
                                              double tolerance) {
  // Offsets in grid units; the tolerance passed in sets how finely the round corners are sampled.
  const geometry::GridPaths raw = geometry::offsetRound({polygon}, offset * geometry::GRID_PER_MM,
                                                        {2, tolerance * geometry::GRID_PER_MM});
  // The offset must leave exactly one polygon with at least three points: a contour that
  // disappears or splits is refused, not cut in pieces.
  if (raw.size() != 1 || raw[0].size() < 3)
    throw MachineError("割缝导致轮廓消失或分裂，请减小割缝或修改零件");
  const geometry::GridPath cleaned = geometry::cleanPolygon(raw[0], CLEAN_DISTANCE * geometry::GRID_PER_MM);
  if (cleaned.size() < 3) throw MachineError("割缝补偿后轮廓小于设备坐标精度");
  if (cleaned.size() > static_cast<size_t>(nesting::MAX_CONTOUR_POINTS)) throw MachineError(KERF_TOO_LARGE);
  checkCleanUp(raw[0], cleaned);
  std::vector<sheet::PathSegment> segs;
  // The cleaned polygon becomes straight segments, the last one closing back to the first point.
  for (size_t i = 0; i < cleaned.size(); ++i) {
    const auto& a = cleaned[i];
    const auto& b = cleaned[(i + 1) % cleaned.size()];
    segs.push_back({checked(geometry::fromGrid(a.X), geometry::fromGrid(a.Y)),
                    checked(geometry::fromGrid(b.X), geometry::fromGrid(b.Y)), std::nullopt, false});
  }
  return segs;
}

bool closedCut(const sheet::CutPath& p) { return p.layer == "CUT" && p.closed.value_or(false); }

// Closed cut paths of each part, by index, so a contour's depth looks only
// at its own part.
std::map<Json, std::vector<size_t>> closedCutsByPart(const std::vector<sheet::CutPath>& paths) {
  std::map<Json, std::vector<size_t>> byPart;
  for (size_t i = 0; i < paths.size(); ++i)
    if (closedCut(paths[i])) byPart[paths[i].partId].push_back(i);
  return byPart;
}

// Closed cut paths of the same part with a larger area whose contour holds the first point.
int depthOf(size_t index, const std::vector<sheet::CutPath>& paths, const std::vector<size_t>& samePart) {
  int depth = 0;
  const sheet::CutPath& p = paths[index];
  const sheet::Point first = p.segments.front().start;
  for (size_t j : samePart) {
    const sheet::CutPath& q = paths[j];
    // Missing areas count as 0, and only strictly larger contours of the same part can contain
    // this one.
    if (j == index || !(q.area.value_or(0) > p.area.value_or(0))) continue;
    if (sheet::insideContour(first, q.segments)) ++depth;
  }
  return depth;
}

bool sameOrder(const sheet::OrderConfig& a, const sheet::OrderConfig& b) {
  return a.startCorner == b.startCorner && a.cutOrder == b.cutOrder && a.commonEdge == b.commonEdge &&
         a.commonEdgeTolerance == b.commonEdgeTolerance;
}

}  // namespace

// With no precomputed cuts there is nothing to take over, so the paths are always ordered here.
std::vector<sheet::CutPath> compensatedPaths(const nesting::NestingLayout& layout, const Json& config) {
  return compensatedPaths(layout, config, OrderedCuts{});
}

std::vector<sheet::CutPath> compensatedPaths(const nesting::NestingLayout& layout, const Json& config,
                                             const OrderedCuts& ordered) {
  const double kerf = kerfOf(config);
  const sheet::OrderConfig order = orderConfig(layout, config);
  // Precomputed paths are reused only when they were ordered with exactly this order
  // configuration.
  const bool takenOver = ordered.paths && sameOrder(ordered.order, order);
  const auto orderedPaths = [&] {
    // The lambda is called once on whichever route is taken.
    return takenOver ? std::move(*ordered.paths) : sheet::orderedPaths(layout.partLayout(), order);
  };
  // A zero kerf returns the ordered paths before the range, common-edge and open-path checks,
  // which apply only to a real offset.
  if (kerf == 0) return orderedPaths();
  if (kerf < KERF_MIN || kerf > KERF_MAX)
    throw MachineError("非零割缝须在0.002至1000000mm之间（输出坐标精度0.001mm）");
  if (order.commonEdge) throw MachineError("非零割缝暂不能与共边同时使用，请关闭共边");
  const Json policy = given(config, "openPathPolicy") ? config["openPathPolicy"] : Json("reject");
  if (policy != "reject" && policy != "centerline") throw MachineError("开线补偿策略无效");

  std::vector<sheet::CutPath> paths = orderedPaths();
  // kerf 0.05 gives tolerance 0.001; any kerf of 0.1 or more gives 0.002.
  const double tolerance = std::min(OFFSET_TOLERANCE, kerf / 50);
  // At the check's own tolerance the check's polygons serve.
  nesting::ContourPolygons* checked =
      takenOver && ordered.contours && tolerance == nesting::NEST_TOL ? ordered.contours : nullptr;
  // `own` holds storage only when no polygons are borrowed; `polygons` points into one source or
  // the other.
  std::vector<geometry::GridPath> own(checked ? 0 : paths.size());
  std::vector<const geometry::GridPath*> polygons(paths.size(), nullptr);
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!closedCut(paths[i])) continue;
    if (checked) {
      polygons[i] = &checked->of(i, paths[i].segments);
    } else {
      own[i] = nesting::contourPolygon(paths[i].segments, tolerance);
      polygons[i] = &own[i];
    }
  }

  // Each depth reads the contours as drawn: the compensated ones replace
  // them only once every contour has been offset.
  const auto closedByPart = closedCutsByPart(paths);
  std::vector<std::vector<sheet::PathSegment>> offsetSegments(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    const sheet::CutPath& p = paths[i];
    if (p.layer != "CUT") continue;
    if (!closedCut(p)) {
      if (policy != "centerline") throw MachineError("存在开切割线，请明确选择保持中心线或使用零割缝");
      continue;
    }
    // Even depth grows and odd depth shrinks. A part outline (depth 0) gets +kerf/2, a hole inside
    // it (depth 1) gets −kerf/2, and an island inside that hole (depth 2) gets +kerf/2 again.
    const double offset = depthOf(i, paths, closedByPart.at(p.partId)) % 2 == 0 ? kerf / 2 : -kerf / 2;
    offsetSegments[i] = fullCircle(p.segments) ? resizedCircle(p.segments, offset, tolerance)
                                               : offsetContour(*polygons[i], offset, tolerance);
  }
  for (size_t i = 0; i < paths.size(); ++i)
    if (closedCut(paths[i])) paths[i].segments = std::move(offsetSegments[i]);
  return paths;
}

}  // namespace sm::machine
