#include "sheetmetal/drawing/label_layout.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace sm::drawing {
namespace {

// Labels this close still count as touching; keeps the test exact-free.
constexpr double TOUCH = 1e-9;
// How far a label searches, in steps of its own half height.
constexpr int SEARCH_STEPS = 12;
// A place off the line (with a leader) comes after every slide along it.
constexpr double LEADER_COST = 1e6;

double dot(Pt a, Pt b) { return a[0] * b[0] + a[1] * b[1]; }
Pt across(Pt u) { return {-u[1], u[0]}; }

double radiusOn(const LabelBox& b, Pt w) {
  return b.hw * std::fabs(dot(b.u, w)) + b.hh * std::fabs(dot(across(b.u), w));
}

struct Extent {
  double x0, y0, x1, y1;
};

Extent extentOf(const LabelBox& b) {
  const double rx = radiusOn(b, {1, 0}), ry = radiusOn(b, {0, 1});
  return {b.c[0] - rx, b.c[1] - ry, b.c[0] + rx, b.c[1] + ry};
}

bool extentsApart(const Extent& ea, const Extent& eb) {
  return ea.x1 <= eb.x0 + TOUCH || eb.x1 <= ea.x0 + TOUCH || ea.y1 <= eb.y0 + TOUCH || eb.y1 <= ea.y0 + TOUCH;
}

// Boxes whose extents meet: apart along one of their four axes, or overlapping.
bool overlapOnAllAxes(const LabelBox& a, const LabelBox& b) {
  const Pt gap{b.c[0] - a.c[0], b.c[1] - a.c[1]};
  for (const Pt& w : {a.u, across(a.u), b.u, across(b.u)})
    if (std::fabs(dot(gap, w)) >= radiusOn(a, w) + radiusOn(b, w) - TOUCH) return false;
  return true;
}

// boxesOverlap(shifted(home, offset), p) for many offsets of one home: the
// same sums in the same order, with what no offset changes worked out once.
class MovedOverlap {
 public:
  MovedOverlap(const LabelBox& home, const LabelBox& p)
      : home_(home.c),
        pc_(p.c),
        pe_(extentOf(p)),
        rx_(radiusOn(home, {1, 0})),
        ry_(radiusOn(home, {0, 1})),
        axes_{home.u, across(home.u), p.u, across(p.u)} {
    for (size_t k = 0; k < axes_.size(); ++k)
      limit_[k] = radiusOn(home, axes_[k]) + radiusOn(p, axes_[k]) - TOUCH;
  }

  bool at(Pt offset) const {
    const Pt c{home_[0] + offset[0], home_[1] + offset[1]};
    if (extentsApart({c[0] - rx_, c[1] - ry_, c[0] + rx_, c[1] + ry_}, pe_)) return false;
    const Pt gap{pc_[0] - c[0], pc_[1] - c[1]};
    for (size_t k = 0; k < axes_.size(); ++k)
      if (std::fabs(dot(gap, axes_[k])) >= limit_[k]) return false;
    return true;
  }

  // With every axis upright and every number finite, a term of a dot product
  // with a zero component is a signed zero that no sum or absolute value
  // notices: `at` is then a test of x alone and a test of y alone.
  bool splits() const {
    double size =
        std::fabs(home_[0]) + std::fabs(home_[1]) + std::fabs(pc_[0]) + std::fabs(pc_[1]) + rx_ + ry_;
    for (size_t k = 0; k < axes_.size(); ++k) {
      if (axes_[k][0] != 0 && axes_[k][1] != 0) return false;
      size += std::fabs(limit_[k]);
    }
    return size < FINITE_ENOUGH;
  }
  // The halves of `at` for a centre at x (or at y), when it splits.
  bool meetsAtX(double x) const {
    if (x + rx_ <= pe_.x0 + TOUCH || pe_.x1 <= x - rx_ + TOUCH) return false;
    for (size_t k = 0; k < axes_.size(); ++k)
      if (axes_[k][1] == 0 && std::fabs((pc_[0] - x) * axes_[k][0]) >= limit_[k]) return false;
    return true;
  }
  bool meetsAtY(double y) const {
    if (y + ry_ <= pe_.y0 + TOUCH || pe_.y1 <= y - ry_ + TOUCH) return false;
    for (size_t k = 0; k < axes_.size(); ++k)
      if (axes_[k][1] != 0 && std::fabs((pc_[1] - y) * axes_[k][1]) >= limit_[k]) return false;
    return true;
  }

  // Far enough below the largest double that no sum or difference of these
  // numbers and the offsets overflows.
  static constexpr double FINITE_ENOUGH = 1e300;

 private:
  Pt home_, pc_;
  Extent pe_;
  double rx_, ry_;
  std::array<Pt, 4> axes_;
  std::array<double, 4> limit_{};
};

// boxInside(shifted(home, offset), frame) for many offsets of one home.
class MovedInside {
 public:
  MovedInside(const LabelBox& home, const Frame& frame)
      : c_(home.c), rx_(radiusOn(home, {1, 0})), ry_(radiusOn(home, {0, 1})), f_(frame) {}

  bool at(Pt offset) const { return alongX(offset[0]) && alongY(offset[1]); }
  // The halves of `at`: x inside the frame, y inside the frame.
  bool alongX(double dx) const {
    const double x = c_[0] + dx;
    return x - rx_ >= f_[0] && x + rx_ <= f_[0] + f_[2];
  }
  bool alongY(double dy) const {
    const double y = c_[1] + dy;
    return y - ry_ >= f_[1] && y + ry_ <= f_[1] + f_[3];
  }
  // extentOf(shifted(home, offset)).
  Extent extentAt(Pt offset) const {
    const double x = c_[0] + offset[0], y = c_[1] + offset[1];
    return {x - rx_, y - ry_, x + rx_, y + ry_};
  }

 private:
  Pt c_;
  double rx_, ry_;
  Frame f_;
};

struct Candidate {
  Pt offset;
  double cost;
  int a, b;  // steps along the slide direction and across it
};

// All that a label's candidate places depend on.
struct CandidateKey {
  bool along = false;
  Pt d{1, 0}, n{0, 1};
  double step = 0, reach = 0;

  bool operator==(const CandidateKey& o) const {
    return along == o.along && d == o.d && n == o.n && step == o.step && reach == o.reach;
  }
};

CandidateKey candidateKey(const LabelSlot& s) {
  CandidateKey k;
  k.along = s.along.has_value();
  k.d = s.along.value_or(Pt{1, 0});
  k.n = across(k.d);
  if (dot(k.n, s.away) < 0) k.n = {-k.n[0], -k.n[1]};
  k.step = std::max(s.box.hh, 1e-12);
  k.reach = s.reach;
  return k;
}

// The candidate grid: a steps along the slide direction, b across it.
constexpr int LOWEST_B = -SEARCH_STEPS / 2;
constexpr int A_COUNT = 2 * SEARCH_STEPS + 1, B_COUNT = SEARCH_STEPS - LOWEST_B + 1;

// One row of the grid per step across, one bit per step along.
static_assert(A_COUNT <= 32);
using GridRows = std::array<uint32_t, B_COUNT>;
constexpr uint32_t WHOLE_ROW = A_COUNT == 32 ? ~0u : (1u << A_COUNT) - 1;

uint32_t& rowOf(GridRows& rows, int b) { return rows[static_cast<size_t>(b - LOWEST_B)]; }
uint32_t bitOf(int a) { return 1u << (a + SEARCH_STEPS); }
// The bits of steps a0 to a1 along.
uint32_t bitsFrom(int a0, int a1) { return (WHOLE_ROW >> (A_COUNT - 1 - (a1 - a0))) << (a0 + SEARCH_STEPS); }

Pt offsetAt(const CandidateKey& s, int a, int b) {
  const double slide = a * s.step, lift = b * s.step;
  return {s.d[0] * slide + s.n[0] * lift, s.d[1] * slide + s.n[1] * lift};
}

// Offsets on a grid spanned by the slide direction and its normal, cheapest
// first: slides along the line within reach, then places that need a leader,
// nearest first and those over what the label names last.
std::vector<Candidate> candidatesOf(const CandidateKey& s) {
  const double step = s.step;
  std::vector<Candidate> out;
  for (int b = LOWEST_B; b <= SEARCH_STEPS; ++b) {
    for (int a = -SEARCH_STEPS; a <= SEARCH_STEPS; ++a) {
      if (a == 0 && b == 0) continue;
      const double slide = a * step, lift = b * step;
      double cost = std::hypot(slide, lift) / step;
      const bool onLine = s.along && b == 0 && std::fabs(slide) <= s.reach;
      if (!onLine) cost += LEADER_COST;
      if (b < 0) cost -= b;  // over the shape it names
      out.push_back({offsetAt(s, a, b), cost, a, b});
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Candidate& x, const Candidate& y) { return x.cost < y.cost; });
  return out;
}

// Boxes filed by the grid cells their extents cover, so a box is only
// checked against the boxes near it; a box without a usable cell (non-finite
// or far out) is checked against every other. Which pairs overlap is
// decided by boxesOverlap alone, as without the grid.
class BoxGrid {
 public:
  explicit BoxGrid(double cell) : cell_(cell > 0 && std::isfinite(cell) ? cell : 1) {}

  void add(const LabelBox& b) {
    const size_t id = boxes_.size();
    boxes_.push_back(b);
    extents_.push_back(extentOf(b));
    seen_.push_back(0);
    Cells c;
    if (!cellsOf(extents_.back(), c)) {
      everywhere_.push_back(id);
      return;
    }
    for (long long x = c.x0; x <= c.x1; ++x)
      for (long long y = c.y0; y <= c.y1; ++y) cells_[key(x, y)].push_back(id);
  }

  // Whether b overlaps a filed box; `skip` and `alsoSkip` (ids) are not
  // asked. Only whether any does counts, so the box that blocked the last
  // question, often the one blocking a label's next candidate place, is
  // asked first.
  bool overlapsAny(const LabelBox& b, size_t skip = SIZE_MAX, size_t alsoSkip = SIZE_MAX) {
    ++stamp_;
    // Most neighbours are told apart by their kept extents alone.
    const Extent e = extentOf(b);
    auto hit = [&](size_t id) {
      if (id == skip || id == alsoSkip || seen_[id] == stamp_) return false;
      seen_[id] = stamp_;
      if (extentsApart(e, extents_[id]) || !overlapOnAllAxes(b, boxes_[id])) return false;
      lastHit_ = id;
      return true;
    };
    if (lastHit_ < boxes_.size() && hit(lastHit_)) return true;
    for (size_t id : everywhere_)
      if (hit(id)) return true;
    Cells c;
    if (!cellsOf(e, c)) {
      for (size_t id = 0; id < boxes_.size(); ++id)
        if (hit(id)) return true;
      return false;
    }
    for (long long x = c.x0; x <= c.x1; ++x)
      for (long long y = c.y0; y <= c.y1; ++y) {
        const auto it = cells_.find(key(x, y));
        if (it == cells_.end()) continue;
        for (size_t id : it->second)
          if (hit(id)) return true;
      }
    return false;
  }

  // Every filed box whose extent is not apart from `window`, once each.
  void near(const Extent& window, std::vector<size_t>& out) {
    out.clear();
    ++stamp_;
    auto take = [&](size_t id) {
      if (seen_[id] == stamp_) return;
      seen_[id] = stamp_;
      if (!extentsApart(window, extents_[id])) out.push_back(id);
    };
    for (size_t id : everywhere_) take(id);
    Cells c;
    if (!cellsOf(window, c)) {
      for (size_t id = 0; id < boxes_.size(); ++id) take(id);
      return;
    }
    for (long long x = c.x0; x <= c.x1; ++x)
      for (long long y = c.y0; y <= c.y1; ++y)
        if (const auto it = cells_.find(key(x, y)); it != cells_.end())
          for (size_t id : it->second) take(id);
  }

  const LabelBox& box(size_t id) const { return boxes_[id]; }
  const Extent& extent(size_t id) const { return extents_[id]; }

 private:
  struct Cells {
    long long x0, y0, x1, y1;
  };
  // Cells past this many from the origin, or a box over more than this many
  // cells a side, are not filed by cell.
  static constexpr double FAR = 1e6;

  bool cellsOf(const Extent& e, Cells& c) const {
    const double v[4] = {std::floor(e.x0 / cell_), std::floor(e.y0 / cell_), std::floor(e.x1 / cell_),
                         std::floor(e.y1 / cell_)};
    for (double q : v)
      if (!(std::fabs(q) < FAR)) return false;
    if (v[2] - v[0] > 64 || v[3] - v[1] > 64) return false;
    c = {static_cast<long long>(v[0]), static_cast<long long>(v[1]), static_cast<long long>(v[2]),
         static_cast<long long>(v[3])};
    return true;
  }
  static long long key(long long x, long long y) { return x * 4194304 + y; }

  double cell_;
  std::vector<LabelBox> boxes_;
  std::vector<Extent> extents_;
  std::vector<unsigned> seen_;
  unsigned stamp_ = 0;
  size_t lastHit_ = SIZE_MAX;
  std::vector<size_t> everywhere_;
  std::unordered_map<long long, std::vector<size_t>> cells_;
};

// The whole steps k with k * unit inside (middle - half, middle + half),
// within [lo, hi]; `slack` more each side, so that rounding never leaves a
// step out. Anything not a number leaves [lo, hi] as it is.
void stepsWithin(double middle, double half, double unit, double slack, int& lo, int& hi) {
  const double t0 = (middle - half) / unit - slack, t1 = (middle + half) / unit + slack;
  if (std::isfinite(t0)) lo = static_cast<int>(std::max<double>(lo, std::min<double>(hi + 1, std::ceil(t0))));
  if (std::isfinite(t1))
    hi = static_cast<int>(std::min<double>(hi, std::max<double>(lo - 1, std::floor(t1))));
}

// What a label's search reuses from the last: the boxes near it and which
// candidate places they block.
struct Search {
  std::vector<size_t> near;
  GridRows blocked{};  // or outside the frame, or no candidate
  size_t open = 0;     // candidates neither
};

// Whether the key's offsets move x with one grid index and y with the other,
// and stay far from overflowing.
bool uprightKey(const CandidateKey& key) {
  const bool finite = std::fabs(key.d[0]) + std::fabs(key.d[1]) + std::fabs(key.n[0]) + std::fabs(key.n[1]) +
                          key.step * (2 * SEARCH_STEPS) <
                      MovedOverlap::FINITE_ENOUGH;
  return finite && (key.d[0] == 0 || key.d[1] == 0);
}

// How far any candidate place lies from home, along x and along y.
Pt spanOf(const std::vector<Candidate>& candidates) {
  Pt span{0, 0};
  for (const Candidate& c : candidates)
    span = {std::max(span[0], std::fabs(c.offset[0])), std::max(span[1], std::fabs(c.offset[1]))};
  return span;
}

// What a label's search found: the cheapest free place that fits, and the
// cheapest free place.
struct FreePlaces {
  std::optional<Pt> fitting, free;
};

// One label's search for a free place: the places inside the frame are open
// at first, and each placed box near enough blocks those it overlaps.
class PlaceSearch {
 public:
  PlaceSearch(const LabelBox& home, const CandidateKey& key, const Frame& frame, Search& search)
      : home_(home),
        key_(key),
        inside_(home, frame),
        search_(search),
        upright_(uprightKey(key)),
        unit_(key.step * dot(key.d, key.d)),
        homeAlong_(radiusOn(home, key.d)),
        homeAcross_(radiusOn(home, key.n)) {}

  // The cheapest candidate place inside the frame that no placed box
  // overlaps and that `fits`, as asking each place in turn would find it,
  // and the cheapest such place whether it fits or not.
  template <class Fits>
  FreePlaces freePlace(const std::vector<Candidate>& candidates, Pt span, BoxGrid& placed, const Fits& fits) {
    openInside(candidates);
    if (search_.open == 0) return {};
    placed.near(windowOf(span), search_.near);
    // A label with every place taken, the common case in a full frame, stops
    // as soon as the last is; a box apart from every place still open is
    // passed by on its extent alone.
    takeOpen();
    for (size_t k = 0; k < search_.near.size() && search_.open > 0; ++k) {
      const size_t id = search_.near[k];
      if (extentsApart(open_.reach, placed.extent(id))) continue;
      const size_t before = search_.open;
      markBlocked(placed.box(id));
      if (search_.open != before && search_.open > 0) takeOpen();
    }
    FreePlaces found;
    if (search_.open == 0) return found;
    for (const Candidate& c : candidates) {
      if (rowOf(search_.blocked, c.b) & bitOf(c.a)) continue;
      if (!found.free) found.free = c.offset;
      if (fits(c.offset)) {
        found.fitting = c.offset;
        break;
      }
    }
    return found;
  }

 private:
  // Opens the places inside the frame. With an upright key a row's places
  // inside are its steps along inside, when its step across is.
  void openInside(const std::vector<Candidate>& candidates) {
    search_.blocked.fill(WHOLE_ROW);
    search_.open = 0;
    if (!upright_) {
      for (const Candidate& c : candidates)
        if (inside_.at(c.offset)) rowOf(search_.blocked, c.b) &= ~bitOf(c.a), ++search_.open;
      return;
    }
    const bool level = key_.d[1] == 0;
    uint32_t bits = 0;
    for (int a = -SEARCH_STEPS; a <= SEARCH_STEPS; ++a) {
      const Pt o = offsetAt(key_, a, 0);
      if (level ? inside_.alongX(o[0]) : inside_.alongY(o[1])) bits |= bitOf(a);
    }
    for (int b = LOWEST_B; b <= SEARCH_STEPS; ++b) {
      const Pt o = offsetAt(key_, 0, b);
      if (!(level ? inside_.alongY(o[1]) : inside_.alongX(o[0]))) continue;
      const uint32_t open = b == 0 ? bits & ~bitOf(0) : bits;  // home itself is no candidate
      rowOf(search_.blocked, b) &= ~open;
      search_.open += static_cast<size_t>(std::popcount(open));
    }
  }

  // Every place a placed box could block lies within this of home.
  Extent windowOf(Pt span) const {
    const Extent he = extentOf(home_);
    const double size = std::max({std::fabs(he.x0), std::fabs(he.y0), std::fabs(he.x1), std::fabs(he.y1)});
    const double margin = key_.step + 1e-6 * (1 + size);
    return {he.x0 - span[0] - margin, he.y0 - span[1] - margin, he.x1 + span[0] + margin,
            he.y1 + span[1] + margin};
  }

  // The steps along and across that hold every open place, and the extent
  // of the label standing at any of them. Each coordinate of a place is a
  // rounded sum that only grows (or only shrinks) with a, and with b: the
  // corners of the steps' rectangle bound it.
  struct OpenPlaces {
    int a0 = 0, a1 = -1, b0 = 0, b1 = -1;
    Extent reach{INFINITY, INFINITY, -INFINITY, -INFINITY};
  };

  void takeOpen() {
    uint32_t columns = 0;
    int b0 = SEARCH_STEPS + 1, b1 = LOWEST_B - 1;
    for (int b = LOWEST_B; b <= SEARCH_STEPS; ++b) {
      const uint32_t open = ~rowOf(search_.blocked, b) & WHOLE_ROW;
      if (!open) continue;
      columns |= open;
      b0 = std::min(b0, b), b1 = std::max(b1, b);
    }
    if (!columns) {
      open_ = OpenPlaces{};
      return;
    }
    const int a0 = std::countr_zero(columns) - SEARCH_STEPS,
              a1 = 31 - std::countl_zero(columns) - SEARCH_STEPS;
    if (a0 == open_.a0 && a1 == open_.a1 && b0 == open_.b0 && b1 == open_.b1) return;
    open_ = {a0, a1, b0, b1, {INFINITY, INFINITY, -INFINITY, -INFINITY}};
    Extent& e = open_.reach;
    for (const int a : {a0, a1})
      for (const int b : {b0, b1}) {
        const Extent at = inside_.extentAt(offsetAt(key_, a, b));
        e = {std::min(e.x0, at.x0), std::min(e.y0, at.y0), std::max(e.x1, at.x1), std::max(e.y1, at.y1)};
      }
  }

  // Blocks the places of row b among `bits`, counting those that were open.
  void block(int b, uint32_t bits) {
    uint32_t& row = rowOf(search_.blocked, b);
    search_.open -= static_cast<size_t>(std::popcount(bits & ~row));
    row |= bits;
  }

  // Marks the candidate places that the placed box p overlaps. Two boxes
  // that overlap overlap in their shadows on any line: only the places whose
  // shadows on the slide direction and across it meet the box's are put to
  // the test, the test every place would get.
  void markBlocked(const LabelBox& p) {
    const Pt gap{p.c[0] - home_.c[0], p.c[1] - home_.c[1]};
    const double along = dot(gap, key_.d), across = dot(gap, key_.n);
    const double reachAlong = homeAlong_ + radiusOn(p, key_.d);
    const double reachAcross = homeAcross_ + radiusOn(p, key_.n);
    const double slack =
        1e-9 * (1 + (std::fabs(along) + std::fabs(across) + reachAlong + reachAcross) / unit_);
    // Places outside the open steps are taken already.
    int a0 = open_.a0, a1 = open_.a1, b0 = open_.b0, b1 = open_.b1;
    stepsWithin(along, reachAlong, unit_, slack, a0, a1);
    if (a0 > a1) return;
    stepsWithin(across, reachAcross, unit_, slack, b0, b1);
    if (b0 > b1) return;
    // In a full frame most boxes only cover places already taken.
    const uint32_t span = bitsFrom(a0, a1);
    bool anyOpen = false;
    for (int b = b0; b <= b1 && !anyOpen; ++b) anyOpen = (rowOf(search_.blocked, b) & span) != span;
    if (!anyOpen) return;
    const MovedOverlap overlaps(home_, p);
    if (upright_ && overlaps.splits()) return markSplit(overlaps, a0, a1, b0, b1);
    for (int b = b0; b <= b1; ++b)
      for (int a = a0; a <= a1; ++a)
        if (!(rowOf(search_.blocked, b) & bitOf(a)) && overlaps.at(offsetAt(key_, a, b))) block(b, bitOf(a));
  }

  // markBlocked when the overlap test splits: the steps along that meet
  // times the steps across that meet. A coordinate of a place is a rounded
  // sum that only grows (or only shrinks) with its step, and each half of the
  // test holds on an interval of it: the steps that meet are a run, found
  // from its ends.
  void markSplit(const MovedOverlap& overlaps, int a0, int a1, int b0, int b1) {
    // Along a horizontal slide only a moves x; along a vertical one only b does.
    const bool level = key_.d[1] == 0;
    const Pt h = home_.c;
    auto meetsAlong = [&](int a) {
      const Pt o = offsetAt(key_, a, b0);
      return level ? overlaps.meetsAtX(h[0] + o[0]) : overlaps.meetsAtY(h[1] + o[1]);
    };
    auto meetsAcross = [&](int b) {
      const Pt o = offsetAt(key_, a0, b);
      return level ? overlaps.meetsAtY(h[1] + o[1]) : overlaps.meetsAtX(h[0] + o[0]);
    };
    while (a0 <= a1 && !meetsAlong(a0)) ++a0;
    while (a1 > a0 && !meetsAlong(a1)) --a1;
    if (a0 > a1) return;
    const uint32_t bits = bitsFrom(a0, a1);
    while (b0 <= b1 && !meetsAcross(b0)) ++b0;
    while (b1 > b0 && !meetsAcross(b1)) --b1;
    for (int b = b0; b <= b1; ++b) block(b, bits);
  }

  const LabelBox& home_;
  const CandidateKey& key_;
  const MovedInside inside_;
  Search& search_;
  const bool upright_;
  const double unit_, homeAlong_, homeAcross_;
  OpenPlaces open_;
};

// A dimension line as a box of no height: a label it crosses overlaps it.
LabelBox lineBox(const Seg& s) {
  const double dx = s[2] - s[0], dy = s[3] - s[1], L = std::hypot(dx, dy);
  return {{(s[0] + s[2]) / 2, (s[1] + s[3]) / 2}, L / 2, 0, L > 0 ? Pt{dx / L, dy / L} : Pt{1, 0}};
}

double distanceTo(const Seg& s, Pt p) {
  const double dx = s[2] - s[0], dy = s[3] - s[1], len2 = dx * dx + dy * dy;
  const double t = len2 > 0 ? std::clamp(((p[0] - s[0]) * dx + (p[1] - s[1]) * dy) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(p[0] - (s[0] + t * dx), p[1] - (s[1] + t * dy));
}

// The offset that brings a point straight across onto the line through s,
// so a crowded label can first try standing on its own line.
Pt ontoLine(Pt p, const Seg& s) {
  const double dx = s[2] - s[0], dy = s[3] - s[1], L = std::hypot(dx, dy);
  if (L == 0) return {s[0] - p[0], s[1] - p[1]};
  const Pt n{-dy / L, dx / L};
  const double off = (s[0] - p[0]) * n[0] + (s[1] - p[1]) * n[1];
  return {n[0] * off, n[1] * off};
}

// Whether a label standing at a point is nearer its own dimension line than
// any other, so a reader takes it for that line's; only the lines near
// enough to be nearer are measured.
class NearestLine {
 public:
  NearestLine(const std::vector<Seg>& lines, double cell) : lines_(lines), grid_(cell) {
    for (const Seg& l : lines) grid_.add(lineBox(l));
  }

  bool ownIsNearest(size_t own, Pt at) {
    const double d = distanceTo(lines_[own], at);
    const double m = d + 1e-9 * (1 + d);
    grid_.near({at[0] - m, at[1] - m, at[0] + m, at[1] + m}, near_);
    for (size_t id : near_)
      if (id != own && distanceTo(lines_[id], at) <= d) return false;
    return true;
  }

 private:
  const std::vector<Seg>& lines_;
  BoxGrid grid_;
  std::vector<size_t> near_;
};

// A cell about the size of the labels' own extents.
double cellFor(const std::vector<LabelSlot>& labels) {
  double sum = 0;
  size_t n = 0;
  for (const LabelSlot& l : labels) {
    const Extent e = extentOf(l.box);
    const double side = std::max(e.x1 - e.x0, e.y1 - e.y0);
    if (std::isfinite(side) && side > 0) sum += side, ++n;
  }
  return n ? 2 * sum / n : 1;
}

// Each label's offset, whether it was drawn level instead of turned, and
// the labels left without a place both free and at their own line.
struct Placement {
  std::vector<Pt> moves;
  std::vector<bool> levelled;
  std::vector<size_t> stuck;
};

// How many more times the labels are placed when some are stuck.
constexpr int RETRY_ROUNDS = 4;

// The order with the stuck labels first, the others after them as before.
std::vector<size_t> stuckFirst(const std::vector<size_t>& order, const std::vector<size_t>& stuck) {
  std::vector<size_t> out;
  for (size_t i : order)
    if (std::find(stuck.begin(), stuck.end(), i) != stuck.end()) out.push_back(i);
  for (size_t i : order)
    if (std::find(stuck.begin(), stuck.end(), i) == stuck.end()) out.push_back(i);
  return out;
}

// The labels of one figure against each other and against the dimension
// lines, which never move: boxes of no height that only their own label's
// seen box may meet (it breaks the line).
class LabelPass {
 public:
  LabelPass(const std::vector<LabelSlot>& labels, const Frame& frame, const std::vector<Seg>& lines)
      : labels_(labels),
        frame_(frame),
        lines_(lines),
        cell_(cellFor(labels)),
        lineBoxes_(cell_),
        nearest_(lines, cell_),
        crowded_(labels.size(), false) {
    for (const Seg& s : lines) lineBoxes_.add(lineBox(s));
    BoxGrid all(cell_);
    for (const LabelSlot& l : labels) all.add(l.box);
    for (size_t i = 0; i < labels.size(); ++i)
      crowded_[i] = all.overlapsAny(labels[i].box, i) || !readsRight(labels[i], {0, 0});
  }

  bool crowded(size_t i) const { return crowded_[i]; }

  std::vector<size_t> withLines(const std::vector<size_t>& ids) const {
    std::vector<size_t> out;
    for (size_t i : ids)
      if (ownLine(labels_[i])) out.push_back(i);
    return out;
  }

  // Marks the label and the crowded labels with lines that it covers, to
  // try standing on their own lines first.
  void lineFirstAround(size_t i, std::vector<bool>& lineFirst) const {
    lineFirst[i] = true;
    for (size_t j = 0; j < labels_.size(); ++j)
      if (j != i && crowded_[j] && ownLine(labels_[j]) && boxesOverlap(labels_[i].box, labels_[j].box))
        lineFirst[j] = true;
  }

  // Places the crowded labels in the given order around those that stay.
  Placement run(const std::vector<size_t>& order, const std::vector<bool>& lineFirst) {
    const size_t n = labels_.size();
    Placement out{std::vector<Pt>(n, Pt{0, 0}), std::vector<bool>(n, false), {}};
    BoxGrid placed(cell_);
    for (size_t i = 0; i < n; ++i)
      if (!crowded_[i]) placed.add(labels_[i].box);
    for (size_t i : order) {
      const Spot spot = placeOne(labels_[i], lineFirst[i], placed);
      out.moves[i] = spot.move, out.levelled[i] = spot.level;
      if (spot.stuck) out.stuck.push_back(i);
      placed.add(shifted(spot.level ? labels_[i].level->box : labels_[i].box, spot.move));
    }
    return out;
  }

 private:
  std::optional<size_t> ownLine(const LabelSlot& l) const {
    return l.line && *l.line < lines_.size() ? l.line : std::nullopt;
  }

  static LabelBox seenOf(const LabelSlot& l) { return l.seen.value_or(l.box); }

  struct Spot {
    Pt move{0, 0};
    bool level = false, stuck = false;
  };

  // Where one crowded label goes: onto its own line when asked and free,
  // else home when free and reading right, else the cheapest place both
  // free and reading right, as it is or drawn level; else the cheapest free
  // place, stuck, since covering another label is worse than standing
  // nearer another line.
  Spot placeOne(const LabelSlot& label, bool lineFirst, BoxGrid& placed) {
    if (lineFirst)
      if (const auto onto = ontoOwnLine(label, placed)) return {*onto};
    if (!placed.overlapsAny(label.box) && readsRight(label, {0, 0})) return {};
    // The search that finds no place reading right has found the cheapest
    // free one on the way, for a stuck label.
    const FreePlaces found = search(label, placed);
    if (found.fitting) return {*found.fitting};
    if (const auto level = levelForm(label))
      if (const auto place = search(*level, placed).fitting) return {*place, true};
    return {found.free.value_or(Pt{0, 0}), false, true};
  }

  // The label drawn level, as a slot of its own.
  static std::optional<LabelSlot> levelForm(const LabelSlot& l) {
    if (!l.level) return std::nullopt;
    LabelSlot level = l;
    level.box = l.level->box, level.seen = l.level->seen;
    return level;
  }

  // Whether the label, moved by the offset, stands clear of other lines and
  // nearest its own.
  bool readsRight(const LabelSlot& l, Pt offset) {
    const LabelBox at = shifted(seenOf(l), offset);
    const auto own = ownLine(l);
    return !lineBoxes_.overlapsAny(at, own.value_or(SIZE_MAX)) && (!own || nearest_.ownIsNearest(*own, at.c));
  }

  // The offset that brings the label straight onto its own line, when it is
  // free there and reads right.
  std::optional<Pt> ontoOwnLine(const LabelSlot& l, BoxGrid& placed) {
    const auto own = ownLine(l);
    if (!own) return std::nullopt;
    const Pt onto = ontoLine(seenOf(l).c, lines_[*own]);
    const LabelBox there = shifted(l.box, onto);
    if (!boxInside(there, frame_) || placed.overlapsAny(there) || !readsRight(l, onto)) return std::nullopt;
    return onto;
  }

  // The cheapest free place inside the frame where the label reads right,
  // and the cheapest free place.
  FreePlaces search(const LabelSlot& l, BoxGrid& placed) {
    const CandidateKey key = candidateKey(l);
    if (!(lastKey_ && *lastKey_ == key))
      candidates_ = candidatesOf(key), span_ = spanOf(candidates_), lastKey_ = key;
    PlaceSearch places(l.box, key, frame_, searchState_);
    return places.freePlace(candidates_, span_, placed, [&](Pt offset) { return readsRight(l, offset); });
  }

  const std::vector<LabelSlot>& labels_;
  const Frame& frame_;
  const std::vector<Seg>& lines_;
  const double cell_;
  BoxGrid lineBoxes_;
  NearestLine nearest_;
  std::vector<bool> crowded_;
  // Neighbouring labels mostly share their size and direction, and with
  // them their candidate places.
  std::optional<CandidateKey> lastKey_;
  std::vector<Candidate> candidates_;
  Pt span_{0, 0};
  Search searchState_;
};

}  // namespace

double textEm(const std::string& s, double narrow) {
  double w = 0;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    unsigned code = c;
    if (len == 2 && i + 1 < s.size()) code = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
    w += len == 1 ? narrow : (len == 2 && code <= 255 ? narrow : 1);
    i += len;
  }
  return w;
}

bool boxesOverlap(const LabelBox& a, const LabelBox& b) {
  return !extentsApart(extentOf(a), extentOf(b)) && overlapOnAllAxes(a, b);
}

bool boxInside(const LabelBox& b, const Frame& f) {
  const Extent e = extentOf(b);
  return e.x0 >= f[0] && e.y0 >= f[1] && e.x1 <= f[0] + f[2] && e.y1 <= f[1] + f[3];
}

LabelBox shifted(LabelBox b, Pt by) {
  b.c = {b.c[0] + by[0], b.c[1] + by[1]};
  return b;
}

std::vector<Pt> candidatePlaces(const LabelSlot& label) {
  std::vector<Pt> out;
  for (const Candidate& c : candidatesOf(candidateKey(label))) out.push_back(c.offset);
  return out;
}

std::vector<Pt> separateLabels(const std::vector<LabelSlot>& labels, const Frame& frame,
                               const std::vector<Seg>& lines, std::vector<bool>* levelled) {
  LabelPass pass(labels, frame, lines);
  std::vector<size_t> order;
  for (size_t i = 0; i < labels.size(); ++i)
    if (pass.crowded(i)) order.push_back(i);
  std::vector<bool> lineFirst(labels.size(), false);
  Placement best = pass.run(order, lineFirst);
  // A stuck label found no place both free and at its own line. Two
  // dimension labels drawn between their lines can cover each other where
  // neither may move off: the stuck ones and those they cover try standing
  // on their own lines first, which parts them when the lines do; after
  // that, the stuck ones choose before the labels that took their places.
  // Labels without a line never call for another round.
  Placement last = best;
  for (int round = 0; round < RETRY_ROUNDS; ++round) {
    const std::vector<size_t> stuck = pass.withLines(last.stuck);
    if (stuck.empty()) break;
    for (size_t i : stuck) pass.lineFirstAround(i, lineFirst);
    if (round > 0) order = stuckFirst(order, stuck);
    last = pass.run(order, lineFirst);
    if (last.stuck.size() < best.stuck.size()) best = last;
  }
  if (levelled) *levelled = std::move(best.levelled);
  return best.moves;
}

std::vector<Seg> outsideOf(const Seg& s, const LabelBox& b) {
  const Pt v = across(b.u);
  const Pt p{s[0] - b.c[0], s[1] - b.c[1]}, q{s[2] - b.c[0], s[3] - b.c[1]};
  const double px = dot(p, b.u), py = dot(p, v), dx = dot(q, b.u) - px, dy = dot(q, v) - py;
  double t0 = 0, t1 = 1;
  // Liang–Barsky: narrow [t0, t1] to the part inside the box.
  const double pk[4] = {-dx, dx, -dy, dy}, qk[4] = {px + b.hw, b.hw - px, py + b.hh, b.hh - py};
  for (int k = 0; k < 4; ++k) {
    if (pk[k] == 0) {
      if (qk[k] < 0) return {s};
      continue;
    }
    const double t = qk[k] / pk[k];
    if (pk[k] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 >= t1) return {s};
  }
  auto at = [&](double t) { return Pt{s[0] + (s[2] - s[0]) * t, s[1] + (s[3] - s[1]) * t}; };
  std::vector<Seg> out;
  if (t0 > 0) {
    const Pt a = at(t0);
    out.push_back({s[0], s[1], a[0], a[1]});
  }
  if (t1 < 1) {
    const Pt a = at(t1);
    out.push_back({a[0], a[1], s[2], s[3]});
  }
  return out;
}

}  // namespace sm::drawing
