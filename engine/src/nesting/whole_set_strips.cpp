// Reading whole-set strips: their label and their page lines.
#include "sheetmetal/nesting/whole_set_strips.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "sheetmetal/merge_sort.hpp"
#include "sheetmetal/sheet/mm_tolerances.hpp"

namespace sm::nesting {
namespace {

using sheet::Point;

// ---- label ----------------------------------------------------------------------------
struct Reader {
  // A cursor over s. take advances only on a full match, so a failed take leaves at unchanged.
  const std::string& s;
  size_t at;
  bool take(const char* word) {
    const size_t n = std::char_traits<char>::length(word);
    if (s.compare(at, n, word) != 0) return false;
    at += n;
    return true;
  }
  void blanks() {
    // Skips any run of the three blank forms; the multibyte one is matched as its byte sequence.
    while (take(" ") || take("\t") || take("\u3000")) {
    }
  }
  // Reads ASCII digits only, 1 to 6 of them, so stoi stays within int (at most 999999). Seven or
  // more digits fail.
  std::optional<int> number() {
    size_t end = at;
    while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
    if (end == at || end - at > 6) return std::nullopt;
    const int n = std::stoi(s.substr(at, end - at));
    at = end;
    return n;
  }
};

// from is where the first number's word begins, after any bracket; to is just past the final page
// word. A closing bracket is never consumed, so relabelled keeps it in the trailing text.
std::optional<PageRangeLabel> rangeAt(const std::string& label, size_t after) {
  Reader r{label, after};
  r.blanks();
  // A full-width bracket is tried first, then an ASCII one; neither is required.
  if (!r.take("（")) r.take("(");
  r.blanks();
  const size_t from = r.at;
  if (!r.take("第")) return std::nullopt;
  r.blanks();
  const auto first = r.number();
  if (!first) return std::nullopt;
  r.blanks();
  if (!r.take("边")) return std::nullopt;
  r.blanks();
  // This word is optional here but required at the end.
  r.take("页");
  r.blanks();
  if (!r.take("至")) return std::nullopt;
  r.blanks();
  if (!r.take("第")) return std::nullopt;
  r.blanks();
  const auto last = r.number();
  if (!last) return std::nullopt;
  r.blanks();
  if (!r.take("页")) return std::nullopt;
  return PageRangeLabel{*first, *last, from, r.at};
}

// ---- chains ---------------------------------------------------------------------------
struct Seg {
  Point a, b;
};

// Snaps coordinates to a grid of COINCIDENT_MM. Points in one cell share a key, but near
// neighbours can still differ: 1.4 and 1.6 tolerance units round to 1 and 2.
std::pair<long long, long long> keyOf(Point p) {
  return {std::llround(p.x / sheet::COINCIDENT_MM), std::llround(p.y / sheet::COINCIDENT_MM)};
}

bool same(Point p, Point q) { return keyOf(p) == keyOf(q); }

// Keeps CUT segments only and drops those no longer than the tolerance. One arc rejects the whole
// part.
std::optional<std::vector<Seg>> straightCutSegments(const std::vector<sheet::SheetEntity>& entities) {
  std::vector<Seg> out;
  for (const auto& e : entities) {
    if (e.layer != "CUT") continue;
    for (const auto& s : sheet::segments(e)) {
      if (std::hypot(s.end.x - s.start.x, s.end.y - s.start.y) <= sheet::COINCIDENT_MM) continue;
      if (s.isArc()) return std::nullopt;  // page lines are polylines
      out.push_back({s.start, s.end});
    }
  }
  return out;
}

struct Chain {
  std::vector<Point> points;
  bool closed = false;
};

// A segment whose two ends share a key is indexed only once.
std::vector<Chain> chains(const std::vector<Seg>& segs) {
  std::multimap<std::pair<long long, long long>, size_t> at;
  for (size_t i = 0; i < segs.size(); ++i) {
    at.emplace(keyOf(segs[i].a), i);
    if (keyOf(segs[i].b) != keyOf(segs[i].a)) at.emplace(keyOf(segs[i].b), i);
  }
  std::vector<bool> used(segs.size(), false);
  // The one unused segment touching p, if exactly one does.
  auto soleNext = [&](Point p) -> std::optional<size_t> {
    std::optional<size_t> found;
    auto [lo, hi] = at.equal_range(keyOf(p));
    for (auto it = lo; it != hi; ++it) {
      if (used[it->second]) continue;
      if (found && *found != it->second) return std::nullopt;
      found = it->second;
    }
    return found;
  };
  std::vector<Chain> out;
  // Each unused segment seeds a chain that grows at both ends while exactly one unused segment
  // meets that end. At a branch the chain stops.
  for (size_t i = 0; i < segs.size(); ++i) {
    if (used[i]) continue;
    used[i] = true;
    std::vector<Point> pts{segs[i].a, segs[i].b};
    while (auto n = soleNext(pts.back())) {
      used[*n] = true;
      pts.push_back(same(segs[*n].a, pts.back()) ? segs[*n].b : segs[*n].a);
    }
    while (auto n = soleNext(pts.front())) {
      used[*n] = true;
      pts.insert(pts.begin(), same(segs[*n].b, pts.front()) ? segs[*n].a : segs[*n].b);
    }
    Chain c;
    // A chain is closed when its ends meet and it has more than two points; the repeated end point
    // is then dropped.
    c.closed = pts.size() > 2 && std::fabs(pts.back().x - pts.front().x) <= sheet::COINCIDENT_MM &&
               std::fabs(pts.back().y - pts.front().y) <= sheet::COINCIDENT_MM;
    if (c.closed) pts.pop_back();
    c.points = std::move(pts);
    out.push_back(std::move(c));
  }
  return out;
}

// Sorts points by x. Frame edges take min and max y from their leftmost point only; seams span all
// of their points.
PageLine lineFrom(std::vector<Point> pts, bool edge) {
  stableMergeSort(pts, [](const Point& a, const Point& b) { return a.x < b.x; });
  PageLine l;
  l.minY = l.maxY = pts.front().y;
  if (!edge)
    for (const auto& p : pts) l.minY = std::min(l.minY, p.y), l.maxY = std::max(l.maxY, p.y);
  l.points = std::move(pts);
  return l;
}

double meanY(const PageLine& l) {
  double s = 0;
  for (const auto& p : l.points) s += p.y;
  return s / l.points.size();
}

// Every vertex gets a zero bulge, so the polyline is all straight segments.
sheet::SheetEntity polylineOf(std::vector<Point> pts, bool closed) {
  sheet::SheetEntity e;
  e.type = "POLYLINE";
  e.layer = "CUT";
  e.closed = closed;
  e.bulges.assign(pts.size(), 0);
  e.points = std::move(pts);
  return e;
}

}  // namespace

std::optional<PageRangeLabel> pageRangeOf(const std::string& label) {
  // Every occurrence of the marker is tried in order, and the first that parses wins.
  for (size_t at = label.find("整套"); at != std::string::npos; at = label.find("整套", at + 1))
    if (auto r = rangeAt(label, at + std::string("整套").size())) return r;
  return std::nullopt;
}

// Writes the range text with single spaces and includes the optional page word. The text outside
// [from, to) is kept.
std::string relabelled(const std::string& label, const PageRangeLabel& range, int first, int last) {
  return label.substr(0, range.from) + "第 " + std::to_string(first) + " 边页 至 第 " + std::to_string(last) +
         " 页" + label.substr(range.to);
}

std::optional<PageLines> pageLinesOf(const std::vector<sheet::SheetEntity>& entities) {
  const auto segs = straightCutSegments(entities);
  if (!segs || segs->empty()) return std::nullopt;
  double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  for (const auto& s : *segs)
    for (const Point& p : {s.a, s.b})
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y),
      maxY = std::max(maxY, p.y);
  // Geometry that is flat in either axis has no pages.
  if (!(maxX - minX > sheet::COINCIDENT_MM && maxY - minY > sheet::COINCIDENT_MM)) return std::nullopt;

  std::optional<Chain> frame;
  std::vector<PageLine> seams;
  for (auto& c : chains(*segs)) {
    if (c.closed) {
      // More than one closed chain means no single frame, so the part is rejected.
      if (frame) return std::nullopt;
      frame = std::move(c);
      continue;
    }
    const auto [lo, hi] = std::minmax_element(c.points.begin(), c.points.end(),
                                              [](const Point& a, const Point& b) { return a.x < b.x; });
    // Every open chain must span the full x range to count as a seam.
    if (std::fabs(lo->x - minX) > sheet::COINCIDENT_MM || std::fabs(hi->x - maxX) > sheet::COINCIDENT_MM)
      return std::nullopt;
    seams.push_back(lineFrom(c.points, false));
  }
  if (!frame) return std::nullopt;

  size_t right = 0;
  // With >=, the last of several rightmost points is taken.
  for (size_t i = 0; i < frame->points.size(); ++i)
    if (frame->points[i].x >= frame->points[right].x) right = i;
  // The frame is split at that point, and each half needs at least two points.
  if (right < 2 || frame->points.size() - right < 2) return std::nullopt;
  const PageLine lower = lineFrom({frame->points.begin(), frame->points.begin() + right}, true);
  const PageLine upper = lineFrom({frame->points.begin() + right, frame->points.end()}, true);

  PageLines out;
  // Compares the leftmost points of the two halves, so +1 means line order runs up in y.
  out.direction = upper.points.front().y >= lower.points.front().y ? 1 : -1;
  const int dir = out.direction;
  stableMergeSort(seams,
                  [dir](const PageLine& a, const PageLine& b) { return dir * meanY(a) < dir * meanY(b); });
  out.lines.push_back(lower);
  out.lines.insert(out.lines.end(), seams.begin(), seams.end());
  out.lines.push_back(upper);
  return out;
}

// Pages a..b (1-based) lie between line a-1 and line b. For example, with flat lines at y 0, 30
// and 70 and direction 1, pagesWidth(1,2) is 70 and pagesWidth(2,2) is 40.
double pagesWidth(const PageLines& l, int a, int b) {
  const PageLine& from = l.lines[a - 1];
  const PageLine& to = l.lines[b];
  return l.direction > 0 ? to.maxY - from.minY : from.maxY - to.minY;
}

std::vector<sheet::SheetEntity> pagesGeometry(const PageLines& l, int a, int b) {
  // The frame runs along line a-1 left to right, then back along line b right to left; the lines
  // between them become open seams.
  std::vector<Point> frame = l.lines[a - 1].points;
  frame.insert(frame.end(), l.lines[b].points.rbegin(), l.lines[b].points.rend());
  std::vector<sheet::SheetEntity> out{polylineOf(std::move(frame), true)};
  for (int k = a; k < b; ++k) out.push_back(polylineOf(l.lines[k].points, false));
  return out;
}

}  // namespace sm::nesting
