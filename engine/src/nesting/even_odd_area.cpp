#include "sheetmetal/nesting/even_odd_area.hpp"

#include <algorithm>
#include <cmath>

#include "sheetmetal/nesting/outlines.hpp"

namespace sm::nesting {
namespace {

using geometry::GridBox;
using geometry::GridPaths;
using geometry::GridPoint;

struct Edge {
  size_t contour, index;
  GridPoint a, b;
  GridBox box;
};

// Whether two edges other than neighbours on one contour share a point:
// edges taken by their lowest point, each tried against those starting
// below its top. `members` are the contours tried together.
bool anyEdgesMeet(const GridPaths& contours, const std::vector<size_t>& members) {
  std::vector<Edge> edges;
  for (size_t c : members)
    for (size_t i = 0, n = contours[c].size(); i < n; ++i) {
      const GridPoint &a = contours[c][i], &b = contours[c][(i + 1) % n];
      edges.push_back(
          {c, i, a, b, {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)}});
    }
  std::sort(edges.begin(), edges.end(), [](const Edge& p, const Edge& q) { return p.box.minY < q.box.minY; });
  for (size_t i = 0; i < edges.size(); ++i)
    for (size_t j = i + 1; j < edges.size() && edges[j].box.minY <= edges[i].box.maxY; ++j) {
      const Edge &p = edges[i], &q = edges[j];
      if (q.box.minX > p.box.maxX || q.box.maxX < p.box.minX) continue;
      if (p.contour == q.contour) {
        const size_t n = contours[p.contour].size();
        // Neighbours share their common corner and, unless they fold back, nothing else.
        if ((p.index + 1) % n == q.index) {
          if (geometry::turn(p.a, p.b, q.b) != 0 || n < 3) continue;
          return true;
        }
        if ((q.index + 1) % n == p.index) {
          if (geometry::turn(q.a, q.b, p.b) != 0 || n < 3) continue;
          return true;
        }
      }
      if (geometry::segmentsMeet(p.a, p.b, q.a, q.b)) return true;
    }
  return false;
}

// Contours in groups whose boxes meet, directly or through others: edges
// of two groups cannot meet. A drawing of hundreds of parts side by side
// is hundreds of small groups, each swept on its own.
std::vector<std::vector<size_t>> groupsOfMeetingBoxes(const std::vector<GridBox>& boxes) {
  std::vector<size_t> root(boxes.size());
  for (size_t i = 0; i < root.size(); ++i) root[i] = i;
  const auto find = [&root](size_t i) {
    while (root[i] != i) i = root[i] = root[root[i]];
    return i;
  };
  std::vector<size_t> byLeft(boxes.size());
  for (size_t i = 0; i < byLeft.size(); ++i) byLeft[i] = i;
  std::sort(byLeft.begin(), byLeft.end(), [&](size_t a, size_t b) { return boxes[a].minX < boxes[b].minX; });
  for (size_t k = 0; k < byLeft.size(); ++k)
    for (size_t m = k + 1; m < byLeft.size() && boxes[byLeft[m]].minX <= boxes[byLeft[k]].maxX; ++m)
      if (boxesMeet(boxes[byLeft[k]], boxes[byLeft[m]])) root[find(byLeft[k])] = find(byLeft[m]);
  std::vector<std::vector<size_t>> groups(boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) groups[find(i)].push_back(i);
  groups.erase(std::remove_if(groups.begin(), groups.end(), [](const auto& g) { return g.empty(); }), groups.end());
  return groups;
}

}  // namespace

std::optional<double> nestedContoursArea(const GridPaths& contours) {
  for (const auto& c : contours)
    if (c.size() < 3) return std::nullopt;
  // A drawing of hundreds of parts with holes is thousands of contours of
  // thousands of corners: edges are tried only against those of contours
  // whose boxes meet theirs, and a corner only against a contour whose box holds it.
  std::vector<GridBox> boxes;
  boxes.reserve(contours.size());
  for (const auto& c : contours) boxes.push_back(geometry::gridBox(c));
  for (const auto& group : groupsOfMeetingBoxes(boxes))
    if (anyEdgesMeet(contours, group)) return std::nullopt;
  const auto inBox = [](const GridPoint& p, const GridBox& b) {
    return p.X >= b.minX && p.X <= b.maxX && p.Y >= b.minY && p.Y <= b.maxY;
  };
  double sum = 0;
  for (size_t i = 0; i < contours.size(); ++i) {
    // No edges meet, so a contour's first corner lies strictly inside or outside each other one.
    const GridPoint& corner = contours[i][0];
    int depth = 0;
    for (size_t j = 0; j < contours.size(); ++j)
      if (j != i && inBox(corner, boxes[j]) && ClipperLib::PointInPolygon(corner, contours[j]) == 1) ++depth;
    const double area = std::fabs(geometry::gridArea(contours[i]));
    sum += depth % 2 == 0 ? area : -area;
  }
  return std::fabs(sum);
}

}  // namespace sm::nesting
