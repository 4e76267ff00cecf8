// The whole set of a round elbow on one strip: edge page 1, the hearts, edge
// page 2, bottom to top, neighbours turned half a revolution so that one cut
// can separate two pages.
#include <algorithm>
#include <cmath>
#include <string>

#include "sheetmetal/kernel/profile.hpp"

namespace sm::kernel {

namespace {

// A joint is one shared cut when its summed heights spread by at most this fraction of the largest
// sum, or by at most this much when the sums are below 1.
constexpr double SHARED_TOLERANCE = 1e-9;  // relative: one cut line serves both pages
// Top plus bottom height may dip this far below zero from rounding before a page is refused as
// crossed.
constexpr double CROSSING = 1e-9;
constexpr double PINCH = 1e-9;  // a page no higher than this at a generator pinches to a point

// Needs a non-negative gap, at least two pages, n a multiple of 4 from 4 up, and at least n/2 + 1
// heights in both top and bot (5 for n = 8); max(0, …) keeps a negative n from turning into a huge
// count before the n test throws.
void checkSetInput(const ElbowSetParams& p) {
  if (!std::isfinite(p.gap) || p.gap < 0) throw KernelError("整套页间排版间距须为非负数");
  const std::size_t stations = static_cast<std::size_t>(std::max(0, p.n / 2 + 1));
  if (p.P < 2 || p.n < 4 || p.n % 4 != 0 || p.top.size() < stations || p.bot.size() < stations)
    throw KernelError("整套弯头的页数、份数或站高数据无效");
}

std::string pageName(int i, int P) {
  if (i == 0) return "边 1";
  if (i == P - 1) return "边 2";
  return "心 " + std::to_string(i);
}

// Odd pages read the station order shifted by ph = n/2, which turns them half a revolution against
// their neighbours. k runs to n inclusive so the strip closes: with n = 8 and ph = 4, k = 0 reads
// seq[4], k = 4 reads seq[0] and k = 8 reads seq[4] again.
ElbowSetPage makePage(const ElbowSetParams& p, const std::vector<int>& seq, int i) {
  ElbowSetPage page;
  page.i = i;
  page.ph = (i % 2) * (p.n / 2);
  page.name = pageName(i, p.P);
  for (int k = 0; k <= p.n; ++k) {
    const std::size_t j = static_cast<std::size_t>(seq[static_cast<std::size_t>((k + page.ph) % p.n)]);
    page.T.push_back(i == p.P - 1 ? p.edge : p.top[j]);
    page.B.push_back(i == 0 ? p.edge : p.bot[j]);
    if (page.T.back() + page.B.back() < -CROSSING) throw KernelError(NEGATIVE_PAGE_HEIGHT);
  }
  return page;
}

// Turns heights measured from the centre line c into absolute edges, so elbowSet must stack every
// c first.
void placePage(ElbowSetPage& page) {
  for (std::size_t k = 0; k < page.T.size(); ++k) {
    page.top.push_back(page.c + page.T[k]);
    page.bot.push_back(page.c - page.B[k]);
  }
}

ElbowSetMeasurement measure(const ElbowSetPage& page, double y0) {
  std::vector<double> heights;
  for (std::size_t k = 0; k < page.top.size(); ++k) heights.push_back(page.top[k] - page.bot[k]);
  return {page.name, page.ph != 0, *std::max_element(heights.begin(), heights.end()),
          *std::min_element(heights.begin(), heights.end()),
          *std::min_element(page.bot.begin(), page.bot.end()) - y0};
}

}  // namespace

ElbowSet elbowSet(const ElbowSetParams& p) {
  checkSetInput(p);
  const std::vector<int> seq = seqSide(p.n);
  ElbowSet set;
  set.pageGap = p.gap;
  for (int i = 0; i < p.P; ++i) set.pages.push_back(makePage(p, seq, i));
  // s[k] is this page's top height plus the next page's bottom depth at generator k. Putting the
  // next centre hi + gap higher leaves the two edges exactly gap apart where s peaks and wider
  // elsewhere. With s = {10, 10.5, 10} and gap 0 they touch at the middle generator and the joint
  // spans 0.5, so it is not shared.
  for (std::size_t i = 0; i + 1 < set.pages.size(); ++i) {
    std::vector<double> s;
    for (std::size_t k = 0; k < set.pages[i].T.size(); ++k)
      s.push_back(set.pages[i].T[k] + set.pages[i + 1].B[k]);
    const double hi = *std::max_element(s.begin(), s.end()), lo = *std::min_element(s.begin(), s.end());
    set.pages[i + 1].c = set.pages[i].c + hi + p.gap;
    const bool shared = p.gap == 0 && hi - lo <= SHARED_TOLERANCE * std::max(1.0, hi);
    set.joints.push_back({shared, hi - lo + p.gap});
  }
  for (ElbowSetPage& page : set.pages) placePage(page);
  set.allShared =
      std::all_of(set.joints.begin(), set.joints.end(), [](const ElbowSetJoint& j) { return j.shared; });
  for (int k = 0; k <= p.n; ++k) set.xs.push_back(k * p.pitch);
  // The first page's bottom and the last page's top are the constant edge height, so generator 0
  // gives the strip's true lower and upper ends.
  set.y0 = set.pages.front().bot.front();
  set.y1 = set.pages.back().top.front();
  set.len = set.y1 - set.y0;
  set.W = p.n * p.pitch;
  for (const ElbowSetPage& page : set.pages) set.measurements.push_back(measure(page, set.y0));
  return set;
}

namespace {

// Set coordinates to drawing coordinates: the strip's bottom edge on y = 0.
struct SetFrame {
  const ElbowSet& set;
  double seam;
  // Flips and shifts so y0 lands on 0 and higher set values go negative: y1 = y0 + 300 is drawn at
  // −300.
  double Y(double v) const { return -(v - set.y0); }
  double lapAt(const std::vector<double>& values, double x) const { return lapWrapValue(values, set.xs, x); }

  // An edge left to right, continued periodically into both laps.
  Polyline edge(const std::vector<double>& values) const {
    Polyline P{{-seam, Y(lapAt(values, -seam))}};
    for (std::size_t k = 0; k < values.size(); ++k) P.push_back({set.xs[k], Y(values[k])});
    P.push_back({set.W + seam, Y(lapAt(values, set.W + seam))});
    return P;
  }

  // A page cut on its own: bottom edge left to right, top edge back. Where
  // its height is nil at an interior generator (the inner arc reduced to
  // nothing) it is cut apart there, so no outline touches itself; the laps
  // belong to the first and the last piece.
  std::vector<Polyline> pageOutlines(const ElbowSetPage& page) const {
    // Stops always include 0 and n. With n = 8 and a pinch at k = 4 the stops are {0, 4, 8}: a
    // left piece carrying the left lap and a right piece carrying the right lap, each running
    // along the bottom from a to b and back along the top.
    const std::size_t n = set.xs.size() - 1;
    std::vector<std::size_t> stops{0};
    for (std::size_t k = 1; k < n; ++k)
      if (page.top[k] - page.bot[k] <= PINCH) stops.push_back(k);
    stops.push_back(n);
    std::vector<Polyline> outlines;
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
      const std::size_t a = stops[i], b = stops[i + 1];
      Polyline P;
      if (a == 0) P.push_back({-seam, Y(lapAt(page.bot, -seam))});
      for (std::size_t k = a; k <= b; ++k) P.push_back({set.xs[k], Y(page.bot[k])});
      if (b == n) {
        P.push_back({set.W + seam, Y(lapAt(page.bot, set.W + seam))});
        P.push_back({set.W + seam, Y(lapAt(page.top, set.W + seam))});
      }
      for (std::size_t k = b + 1; k-- > a;) P.push_back({set.xs[k], Y(page.top[k])});
      if (a == 0) P.push_back({-seam, Y(lapAt(page.top, -seam))});
      outlines.push_back(P);
    }
    return outlines;
  }
};

DrawingRecord cutRecord(const Polyline& P, bool closed) {
  return {"cut", closed, cutPolyline(P, closed), {}, {}};
}

}  // namespace

// When every joint is shared the strip is cut as one rectangle, laps included, plus the P − 1 open
// lines between pages; otherwise each page, or each of its pieces, gets its own closed outline.
Records elbowSetFlatGeometry(const ElbowSet& set, int /*n*/, double seam) {
  const SetFrame f{set, seam};
  Records out;
  if (set.allShared) {
    out.push_back(
        cutRecord({{-seam, 0}, {set.W + seam, 0}, {set.W + seam, f.Y(set.y1)}, {-seam, f.Y(set.y1)}}, true));
    for (std::size_t i = 0; i + 1 < set.pages.size(); ++i)
      out.push_back(cutRecord(f.edge(set.pages[i].top), false));
    return out;
  }
  for (const ElbowSetPage& page : set.pages)
    for (const Polyline& P : f.pageOutlines(page)) out.push_back(cutRecord(P, true));
  return out;
}

Records elbowSetBendGeometry(const ElbowSet& set, double seam) {
  Records out;
  // Nothing is drawn without a positive lap (NaN included) or without generators; otherwise each
  // page gets a bend line at its first and at its last generator, where its body meets the laps.
  if (!(seam > 0) || set.xs.empty()) return out;
  const SetFrame f{set, seam};
  for (std::size_t k : {std::size_t{0}, set.xs.size() - 1})
    for (const ElbowSetPage& page : set.pages)
      out.push_back({"bend", false, {{set.xs[k], f.Y(page.bot[k])}, {set.xs[k], f.Y(page.top[k])}}, {}, {}});
  return out;
}

SheetPattern elbowSheetPattern(const SheetPatternParams& p) {
  SheetPattern out;
  const std::vector<int>& seq = p.m.seq;
  for (std::size_t k = 0; k < seq.size(); ++k) out.profile.pos.push_back(static_cast<double>(k) * p.m.pitch);
  out.profile.idx = seq;
  out.profile.hi = p.half;
  out.profile.endLap = p.seam;
  const PageOutline outline = profileFlatGeometry(out.profile);
  out.cutWidth = outline.right - outline.left;

  // The page gap only counts when the whole set is laid out.
  out.set = elbowSet({p.top, p.bot, p.n, p.P, p.m.pitch, p.edge, p.whole ? p.gap : 0});
  if (p.whole) {
    out.cutGeo = elbowSetFlatGeometry(out.set, p.n, p.seam);
    Records nesting = *out.cutGeo;
    for (DrawingRecord& r : elbowSetBendGeometry(out.set, p.seam)) nesting.push_back(std::move(r));
    out.nestingGeo = std::move(nesting);
  }

  ElbowFigureOptions& fo = out.figureOptions;
  fo.r = p.m.rho;
  fo.C = p.C;
  fo.seam = p.seam;
  fo.pos = out.profile.pos;
  for (int i : seq) fo.hi.push_back(p.half.at(static_cast<std::size_t>(i)));
  fo.prof = out.profile;
  return out;
}

}  // namespace sm::kernel
