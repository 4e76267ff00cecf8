// Construction lines on the cut layer must never reach a cutting machine: an
// open cut record lying on an outline would be cut twice, one beside every
// outline would cut air. Cuts that cross a part stay.
#include <algorithm>
#include <cmath>

#include "sheetmetal/component_drawing/drawing_adapter.hpp"

namespace sm::sheet {
namespace {

using sm::kernel::DrawingRecord;
using sm::kernel::Polyline;
using sm::kernel::Pt;

// Samples taken along each open cut record, both ends included, so the path is split into 24 equal
// lengths.
constexpr int SAMPLES = 25;
constexpr double RELATIVE_TOLERANCE = 1e-7;  // of the outlines' diagonal
// Used when the outlines have no extent, such as when none of their points is finite.
constexpr double MIN_TOLERANCE = 1e-9;

bool finite(const Pt& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }
// Outlines are closed cut records with at least three points; only they decide whether an open cut
// record lies on, beside or across a part.
bool isOutline(const DrawingRecord& r) { return r.l == "cut" && r.c && r.p.size() >= 3; }

double distanceToSegment(const Pt& p, const Pt& a, const Pt& b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double len2 = dx * dx + dy * dy;
  // t is the projection of p onto ab as a fraction of its length, clamped so the nearest point
  // stays on the segment; a zero-length segment measures to a. Example: p (1,1), a (0,0), b (2,0)
  // give t 0.5, foot (1,0) and distance 1.
  double t = len2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}

bool onOutline(const Pt& p, const Polyline& o, double tol) {
  // The modulo adds the closing edge from the last point back to the first.
  for (size_t i = 0; i < o.size(); ++i)
    if (distanceToSegment(p, o[i], o[(i + 1) % o.size()]) <= tol) return true;
  return false;
}

bool insideOutline(const Pt& p, const Polyline& o) {
  bool in = false;
  // Even-odd rule: count the edges crossed by a ray from p towards +x. The straddle test keeps
  // b[1] - a[1] nonzero before dividing. A point exactly on an edge can land either way, which is
  // why clean tests onOutline first.
  for (size_t i = 0, j = o.size() - 1; i < o.size(); j = i++) {
    const Pt& a = o[i];
    const Pt& b = o[j];
    if ((a[1] > p[1]) != (b[1] > p[1]) && p[0] < (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]) + a[0])
      in = !in;
  }
  return in;
}

Polyline samplesOf(const Polyline& pts) {
  // at[i] is the path length from the first point to point i.
  std::vector<double> at{0};
  for (size_t i = 1; i < pts.size(); ++i)
    at.push_back(at.back() + std::hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1]));
  const double total = at.back();
  // All points coincide: the first two are returned, which needs at least two points, as clean
  // ensures.
  if (total == 0) return {pts[0], pts[1]};
  Polyline out;
  size_t k = 1;
  for (int s = 0; s < SAMPLES; ++s) {
    // k only moves forward because d grows with s. Example: points (0,0), (10,0), (10,10) give at
    // 0, 10, 20; s 18 gives d 15, k 2 and t 0.5, so the sample is (10,5).
    const double d = total * s / (SAMPLES - 1);
    while (k + 1 < pts.size() && at[k] < d) ++k;
    const double span = at[k] - at[k - 1];
    const double t = span > 0 ? std::clamp((d - at[k - 1]) / span, 0.0, 1.0) : 0;
    out.push_back(
        {pts[k - 1][0] + (pts[k][0] - pts[k - 1][0]) * t, pts[k - 1][1] + (pts[k][1] - pts[k - 1][1]) * t});
  }
  return out;
}

// Signed distance of p from the line through a and b (0 for a point line).
double side(const Pt& p, const Pt& a, const Pt& b) {
  const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
  return len > 0 ? ((b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])) / len : 0;
}

bool oneSide(const Pt& p, const Pt& q, const Pt& a, const Pt& b, double tol) {
  const double s1 = side(p, a, b), s2 = side(q, a, b);
  // Both points must be more than tol from the line and on the same side; a point within tol
  // counts as on the line.
  return (s1 > tol && s2 > tol) || (s1 < -tol && s2 < -tol);
}

bool segmentsMeet(const Pt& a, const Pt& b, const Pt& c, const Pt& d, double tol) {
  // Bounding boxes grown by tol reject far pairs; otherwise the segments meet unless one lies
  // wholly on one side of the other's line, so a touch within tol also counts.
  if (std::min(a[0], b[0]) > std::max(c[0], d[0]) + tol ||
      std::min(c[0], d[0]) > std::max(a[0], b[0]) + tol ||
      std::min(a[1], b[1]) > std::max(c[1], d[1]) + tol || std::min(c[1], d[1]) > std::max(a[1], b[1]) + tol)
    return false;
  return !oneSide(a, b, c, d, tol) && !oneSide(c, d, a, b, tol);
}

bool crossesOutline(const Polyline& pts, const std::vector<const Polyline*>& outlines, double tol) {
  for (size_t i = 0; i + 1 < pts.size(); ++i)
    for (const Polyline* o : outlines)
      for (size_t k = 0; k < o->size(); ++k)
        if (segmentsMeet(pts[i], pts[i + 1], (*o)[k], (*o)[(k + 1) % o->size()], tol)) return true;
  return false;
}

}  // namespace

sm::kernel::Records clean(const sm::kernel::Records& records) {
  std::vector<const Polyline*> outlines;
  for (const auto& r : records)
    if (isOutline(r)) outlines.push_back(&r.p);
  // Without outlines nothing can be judged, so every record is returned.
  if (outlines.empty()) return records;
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const Polyline* o : outlines)
    for (const Pt& p : *o)
      if (finite(p))
        x0 = std::min(x0, p[0]), y0 = std::min(y0, p[1]), x1 = std::max(x1, p[0]), y1 = std::max(y1, p[1]);
  // If no outline point is finite, x0 stays above x1 and the diagonal is 0.
  const double diagonal = x0 <= x1 ? std::hypot(x1 - x0, y1 - y0) : 0;
  const double tol = diagonal > 0 ? diagonal * RELATIVE_TOLERANCE : MIN_TOLERANCE;

  sm::kernel::Records out;
  for (const auto& r : records) {
    // Only open cut records are filtered; every other record passes unchanged.
    if (r.l != "cut" || r.c) {
      out.push_back(r);
      continue;
    }
    Polyline pts;
    for (const Pt& p : r.p)
      if (finite(p)) pts.push_back(p);
    // Fewer than two finite points leave nothing to cut, so the record is dropped.
    if (pts.size() < 2) continue;
    bool allOn = true, anyOutside = false, anyInside = false;
    for (const Pt& s : samplesOf(pts)) {
      const bool on = std::any_of(outlines.begin(), outlines.end(),
                                  [&](const Polyline* o) { return onOutline(s, *o, tol); });
      if (on) continue;
      allOn = false;
      if (std::any_of(outlines.begin(), outlines.end(),
                      [&](const Polyline* o) { return insideOutline(s, *o); }))
        anyInside = true;
      else
        anyOutside = true;
    }
    // Every sample lies on an outline: the record would cut that outline a second time.
    if (allOn) continue;
    // Wholly beside the parts and meeting no outline edge, the record would cut air. One sample
    // inside any outline, or a segment that crosses or touches an edge, keeps it.
    if (anyOutside && !anyInside && !crossesOutline(pts, outlines, tol)) continue;
    out.push_back(r);
  }
  return out;
}

}  // namespace sm::sheet
