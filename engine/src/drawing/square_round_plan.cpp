/*
 * Builds the plan-view generator lines of a square-to-round transition, and a function that names
 * a generator from its quadrant and angle. The centred model takes its names from the caller; the
 * offset model numbers its own.
 */
#include "sheetmetal/drawing/square_round_plan.hpp"

#include <cmath>

namespace sm::drawing {
namespace {

namespace K = sm::kernel;

constexpr double HALF_TURN_EPS = 1e-9;
constexpr double OFFSET_STEP = 10;  // degrees between the eccentric plan's lines

// The angle of a generator line measured inside its own quadrant.
double localAngle(int q, double phi) {
  // Each angle is folded to its distance from the 0°/180° axis: q = 2 with phi = 150 gives 30, and
  // q = 4 with phi = 300 gives 60.
  switch (q) {
    case 1:
      return phi;
    case 2:
      return 180 - phi;
    case 3:
      return phi - 180;
    default:
      return std::fmod(360 - phi, 360);
  }
}

std::string pick(const std::vector<std::string>& names, double index) {
  const long i = static_cast<long>(K::round(index));
  // A rounded index outside the list gives an empty name.
  return i >= 0 && i < static_cast<long>(names.size()) ? names[i] : "";
}

}  // namespace

SquareRoundPlan squareRoundPlan(const K::Sq2rModel& m, double L, double W, int n,
                                const std::vector<std::string>& longNames,
                                const std::vector<std::string>& wideNames) {
  const double step = 360.0 / n;
  SquareRoundPlan plan;
  auto add = [&](const std::vector<K::Sq2rLine>& group, const std::vector<std::string>& names) {
    for (size_t i = 0; i < group.size(); ++i) {
      const double a = group[i].phi * K::RAD;
      plan.lines.push_back({i < names.size() ? names[i] : "", group[i].len, L / 2, W / 2, m.r * std::sin(a),
                            m.r * std::cos(a)});
    }
  };
  add(m.long_, longNames);
  add(m.wide, wideNames);
  plan.name = [step, longNames, wideNames](int q, double phi) {
    const double s = localAngle(q, phi);
    // Below 45° the line belongs to the long group, counted from 0°; from 45° on it belongs to the
    // wide group, counted back from 90°. With n = 16 the step is 22.5°, so s = 22.5 names long
    // index 1 and s = 45 names wide index 2.
    return s < 45 - HALF_TURN_EPS ? pick(longNames, s / step) : pick(wideNames, (90 - s) / step);
  };
  return plan;
}

SquareRoundPlan offsetSquareRoundPlan(const K::Sq2rOffModel& m, double W) {
  SquareRoundPlan plan;
  auto add = [&](const std::array<double, 5>& group, const std::string& name, bool toWide, double cx,
                 double sign) {
    for (int k = 1; k <= 5; ++k) {
      const double deg = toWide ? 90 - OFFSET_STEP * (k - 1) : OFFSET_STEP * (k - 1);
      const double a = deg * K::RAD;
      plan.lines.push_back(
          {name + std::to_string(k), group[k - 1], cx, W / 2, sign * m.r * std::sin(a), m.r * std::cos(a)});
    }
  };
  add(m.farLong, "长端长", false, m.b, 1);
  add(m.farWide, "长端宽", true, m.b, 1);
  // The near end is centred at -a, with x mirrored by sign -1.
  add(m.nearLong, "短端长", false, -m.a, -1);
  add(m.nearWide, "短端宽", true, -m.a, -1);
  plan.name = [](int q, double phi) {
    const double s = localAngle(q, phi);
    const std::string end = q == 3 || q == 4 ? "短端" : "长端";
    if (s < 45 - HALF_TURN_EPS)
      return end + "长" + std::to_string(static_cast<long>(K::round(s / OFFSET_STEP)) + 1);
    return end + "宽" + std::to_string(static_cast<long>(K::round((90 - s) / OFFSET_STEP)) + 1);
  };
  return plan;
}

}  // namespace sm::drawing
