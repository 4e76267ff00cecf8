// The relative program in 0.1 mm steps: each move is the difference to the
// exact target, so rounding never builds up along a sheet.
#include <algorithm>
#include <cmath>
#include <set>

#include "program_text.hpp"
#include "sheetmetal/number_text.hpp"

namespace sm::machine {
namespace {

// A step smaller than this on both axes writes no line, and move reports it as reached.
constexpr double NO_MOVE = 0.00005;
// Largest gap in mm allowed between an arc and the chords that replace it.
constexpr double CHORD_DEVIATION = 0.05;

// Halves upward, one decimal always shown, minus zero written as 0.0.
double tenth(double v) {
  // A non-finite coordinate aborts the whole program instead of writing NaN text.
  if (!std::isfinite(v)) throw MachineError(BAD_COORDINATE);
  return jsRound(v * 10) / 10;
}

std::string tenthText(double v) {
  const double r = tenth(v);
  return r == 0 ? "0.0" : toFixed(r, 1);
}

// Keeps the position as the sum of the rounded steps already written. Each new step is the exact
// target minus that sum.
struct RelativeWriter {
  const CornerFrame& frame;
  std::vector<std::string>& lines;
  double x = 0, y = 0;  // the written position, machine coordinates
  // Line edges already written, keyed by their rounded endpoints.
  std::set<std::string> edges;

  // Returns false when the target is already reached.
  bool move(const char* code, sheet::Point machine) {
    const double dx = machine.x - x, dy = machine.y - y;
    if (std::fabs(dx) < NO_MOVE && std::fabs(dy) < NO_MOVE) return false;
    lines.push_back(std::string(code) + "X" + tenthText(dx) + "Y" + tenthText(dy));
    // The position advances by the rounded step actually written, not the exact difference, so the
    // next move absorbs the rest. For example, dx 0.34 writes X0.3, and the remaining 0.04 joins
    // the next step.
    x += tenth(dx);
    y += tenth(dy);
    return true;
  }

  void arc(const sheet::PathSegment& s) {
    const sheet::ArcInfo a = sheet::arcInfo(s);
    if (!(a.radius > 0)) throw MachineError("圆弧半径无效，无法输出");
    // Chord angle whose sagitta r(1 − cos(step/2)) equals CHORD_DEVIATION. At radius 10, step =
    // 2·acos(0.995) ≈ 0.2 rad. For radii of 0.025 or less, the clamp gives 2π.
    const double step = 2 * std::acos(std::max(-1.0, 1 - CHORD_DEVIATION / a.radius));
    // At least two chords per arc. For example, a 90° sweep (1.571 rad) at step 0.2 gives
    // ceil(7.85) = 8.
    const int n = std::max(2, static_cast<int>(std::ceil(a.sweep / step)));
    for (int i = 1; i <= n; ++i) {
      const double angle = a.start + a.direction * a.sweep * i / n;
      move("G01",
           frame.map({s.center->x + a.radius * std::cos(angle), s.center->y + a.radius * std::sin(angle)}));
    }
  }

  void line(const sheet::PathSegment& s) {
    const std::string a = tenthText(s.start.x) + "," + tenthText(s.start.y);
    const std::string b = tenthText(s.end.x) + "," + tenthText(s.end.y);
    // Both endpoints are sorted before keying, so the same edge drawn in either direction is
    // caught and aborts the program.
    if (!edges.insert(std::min(a, b) + ";" + std::max(a, b)).second) throw MachineError(DUPLICATE_EDGE);
    move("G01", frame.map(s.end));
  }
};

}  // namespace

std::string camStdProgram(const std::vector<sheet::CutPath>& paths, const Json& config, double feed) {
  const CornerFrame frame =
      cornerMap(config.value("startCorner", Json()), config.value("stock", Json::object()), "top-left");
  std::vector<std::string> lines = {
      "(1)",      "%",   "P1",         "(STD WADR)", "(ORIGIN=" + frame.corner->programLabel + ")",
      "(METRIC)", "G71", "(RELATIVE)", "G91",        "(PART 1)"};
  RelativeWriter w{frame, lines, 0, 0, {}};
  int count = 0;
  for (const auto& p : paths) {
    if (!writtenPath(p)) continue;
    w.move("G00", frame.map(p.segments.front().start));
    lines.push_back("M04");
    // The feed is written only once, before the first written path.
    if (++count == 1) lines.push_back("F" + tenthText(feed));
    for (const auto& s : p.segments) s.isArc() ? w.arc(s) : w.line(s);
    lines.push_back("M03");
  }
  if (count == 0) throw MachineError(NO_CUT_LAYER);
  lines.push_back("(PARK)");
  // When the head already stands at the origin, move writes nothing, so an explicit zero rapid is
  // added to keep a park line.
  if (!w.move("G00", {0, 0})) lines.push_back("G00X0.0Y0.0");
  lines.insert(lines.end(), {"(END OF SHEET)", "(END OF PROGRAM)", "M30"});
  return crlfText(lines);
}

}  // namespace sm::machine
