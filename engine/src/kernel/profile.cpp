// One developed elbow page as closed cutting outlines with seam laps.
#include "sheetmetal/kernel/profile.hpp"

#include <algorithm>
#include <cmath>

namespace sm::kernel {

namespace {

constexpr double CONTACT = 1e-9;  // a top point this close to the centre line touches it

bool stationsFit(const std::vector<int>& idx, std::size_t stations) {
  return std::all_of(idx.begin(), idx.end(),
                     [&](int i) { return i >= 0 && static_cast<std::size_t>(i) < stations; });
}

void checkSpec(const ProfileSpec& s) {
  const bool complete = s.pos.size() >= 2 && s.idx.size() == s.pos.size() &&
                        stationsFit(s.idx, s.hi.size()) && (!s.lo || stationsFit(s.idx, s.lo->size()));
  if (!complete) throw KernelError("展开页的站位与站高数据不完整");
}

std::vector<double> perGenerator(const std::vector<double>& heights, const std::vector<int>& idx,
                                 double sign) {
  std::vector<double> out;
  for (int i : idx) out.push_back(sign * heights[static_cast<std::size_t>(i)]);
  return out;
}

// The upper edge must stay on or above the lower one at every generator;
// otherwise the outline crosses itself and cannot be cut.
void refuseNegativeHeights(const std::vector<double>& topY, const std::vector<double>& botY) {
  for (std::size_t k = 0; k < topY.size(); ++k)
    if (botY[k] - topY[k] < -CONTACT) throw KernelError(NEGATIVE_PAGE_HEIGHT);
}

Polyline pointsOf(const std::vector<double>& xs, const std::vector<double>& ys, std::size_t a,
                  std::size_t b) {
  Polyline out;
  for (std::size_t k = a; k <= b; ++k) out.push_back({xs[k], ys[k]});
  return out;
}

// The lower edge inside a lap: the heart page's lower half continued
// periodically, else the straight bottom edge.
double lowerEdgeAt(const PageOutline& o, const ProfileSpec& s, const std::vector<double>& botY, double x) {
  return s.lo ? lapWrapValue(botY, s.pos, x) : o.drop;
}

// Interior generators where the page has no height: its upper edge meets
// the lower one there (a half page on the centre line, or a heart page whose
// halves are both nil at a sharp inner corner).
std::vector<std::size_t> contactStops(const std::vector<double>& topY, const std::vector<double>& botY) {
  const std::size_t n = topY.size() - 1;
  std::vector<std::size_t> stops{0};
  for (std::size_t k = 1; k < n; ++k)
    if (botY[k] - topY[k] <= CONTACT) stops.push_back(k);
  stops.push_back(n);
  return stops;
}

// The page cut apart at its contacts, so no outline touches itself; the laps
// belong to the first and the last piece.
std::vector<Polyline> splitAtContacts(const PageOutline& o, const ProfileSpec& s,
                                      const std::vector<double>& topY, const std::vector<double>& botY,
                                      const std::vector<std::size_t>& stops) {
  const std::size_t n = static_cast<std::size_t>(o.n);
  const bool lap = o.endLap > 0;
  auto bottomAt = [&](double x) { return lowerEdgeAt(o, s, botY, x); };
  std::vector<Polyline> cuts;
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    const std::size_t a = stops[i], b = stops[i + 1];
    Polyline P;
    if (a == 0 && lap) P.push_back({o.left, lapWrapValue(topY, s.pos, o.left)});
    for (const Pt& q : pointsOf(s.pos, topY, a, b)) P.push_back(q);
    if (b == n && lap) {
      P.push_back({o.right, lapWrapValue(topY, s.pos, o.right)});
      P.push_back({o.right, bottomAt(o.right)});
    }
    if (s.lo) {
      const Polyline lower = pointsOf(s.pos, botY, a, b);
      P.insert(P.end(), lower.rbegin(), lower.rend());
    } else {
      P.push_back({s.pos[b], o.drop});
      P.push_back({s.pos[a], o.drop});
    }
    if (a == 0 && lap) P.push_back({o.left, bottomAt(o.left)});
    cuts.push_back(cutPolyline(P, true));
  }
  return cuts;
}

Polyline wholeOutline(const PageOutline& o, const ProfileSpec& s, const std::vector<double>& topY,
                      const std::vector<double>& botY) {
  auto bottomAt = [&](double x) { return lowerEdgeAt(o, s, botY, x); };
  Polyline P{{o.left, lapWrapValue(topY, s.pos, o.left)}};
  for (const Pt& q : o.top) P.push_back(q);
  P.push_back({o.right, lapWrapValue(topY, s.pos, o.right)});
  P.push_back({o.right, bottomAt(o.right)});
  for (auto it = o.bot.rbegin(); it != o.bot.rend(); ++it) P.push_back(*it);
  P.push_back({o.left, bottomAt(o.left)});
  return cutPolyline(P, true);
}

}  // namespace

PageOutline profileFlatGeometry(const ProfileSpec& s) {
  checkSpec(s);
  PageOutline o;
  o.L = s.pos.back() != 0 ? s.pos.back() : 1;
  o.n = static_cast<int>(s.pos.size()) - 1;
  o.endLap = s.endLap;
  o.drop = std::max(0.0, s.botDrop.value_or(0));
  const double lap = s.endLap;

  const std::vector<double> topY = perGenerator(s.hi, s.idx, -1);
  const std::vector<double> botY =
      s.lo ? perGenerator(*s.lo, s.idx, 1) : std::vector<double>(topY.size(), o.drop);
  refuseNegativeHeights(topY, botY);
  o.top = pointsOf(s.pos, topY, 0, topY.size() - 1);
  o.bot = s.lo ? pointsOf(s.pos, botY, 0, botY.size() - 1) : Polyline{{0, o.drop}, {o.L, o.drop}};
  o.left = -lap;
  o.right = o.L + lap;

  const std::vector<std::size_t> stops = contactStops(topY, botY);
  if ((!s.lo && o.drop == 0) || stops.size() > 2)
    o.cuts = splitAtContacts(o, s, topY, botY, stops);
  else
    o.cuts = {wholeOutline(o, s, topY, botY)};

  if (lap > 0) {
    o.bends.push_back({{0, o.top.front()[1]}, {0, o.bot.front()[1]}});
    o.bends.push_back({{o.L, o.top.back()[1]}, {o.L, o.bot.back()[1]}});
  }
  return o;
}

}  // namespace sm::kernel
