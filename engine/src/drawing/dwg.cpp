// Builder operations: each adds markup and, while a capture is open, records
// what it drew by layer, divided by the record scale.
#include "sheetmetal/drawing/dwg.hpp"

#include <cmath>
#include <cstdio>

#include "sheetmetal/drawing/capture.hpp"
#include "sheetmetal/number_text.hpp"

namespace sm::drawing {
namespace {

constexpr int CIRCLE_RECORD_STEPS = 24;
// At or above this magnitude n3 uses slowN3; below it, thousandths stay under 1e18 and fit the
// 64-bit kept value.
constexpr double FAST_N3_LIMIT = 1e15;

// Exponent text is returned untouched; otherwise trailing zeros and a bare point are trimmed
// ("2.500" → "2.5"), and "-0" becomes "0".
std::string slowN3(double x) {
  std::string s = toFixed(x, 3);
  if (s.find('e') != std::string::npos) return s;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s == "-0" ? "0" : s;
}

bool finitePt(const Pt& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

bool allFinite(const std::vector<Pt>& pts) {
  for (const auto& p : pts)
    if (!finitePt(p)) return false;
  return true;
}

// SVG path data: M before the first point, L before the second, and later points rely on the
// implicit lineto, e.g. "M0 0 L10 0 10 5".
std::string pathData(const std::vector<Pt>& pts, bool close) {
  std::string d;
  d.reserve(pts.size() * 16);
  for (size_t i = 0; i < pts.size(); ++i) {
    d += i == 0 ? "M" : i == 1 ? " L" : " ";
    d += n3(pts[i][0]);
    d += ' ';
    d += n3(pts[i][1]);
  }
  if (close) d += " Z";
  return d;
}

// Returns the text inside the first pair of double quotes after at and sets *end just past the
// closing quote. Without a pair it returns empty with *end at the end, so the caller drops
// everything from the attribute on.
std::string tagValue(const std::string& attrs, size_t at, size_t* end) {
  const size_t q0 = attrs.find('"', at);
  const size_t q1 = q0 == std::string::npos ? q0 : attrs.find('"', q0 + 1);
  if (q1 == std::string::npos) {
    *end = attrs.size();
    return "";
  }
  *end = q1 + 1;
  return attrs.substr(q0 + 1, q1 - q0 - 1);
}

}  // namespace

// Splits a data-lyr="…" attribute out of an attribute string: 'fill="none" data-lyr="bend"
// stroke="x"' gives attrs 'fill="none" stroke="x"' and layer "bend". Without the attribute the
// layer is empty and layerOf falls back.
Style styleOf(const std::string& attrs) {
  const size_t at = attrs.find("data-lyr=");
  if (at == std::string::npos) return {attrs, ""};
  size_t end = 0;
  std::string layer = tagValue(attrs, at, &end);
  std::string rest = attrs.substr(0, at) + attrs.substr(end);
  // Tidy the blanks left where the attribute stood.
  while (!rest.empty() && rest.back() == ' ') rest.pop_back();
  while (!rest.empty() && rest.front() == ' ') rest.erase(rest.begin());
  // Collapses runs of spaces one at a time, anywhere in the string.
  for (size_t p; (p = rest.find("  ")) != std::string::npos;) rest.erase(p, 1);
  return {rest, layer};
}

// Widths scale with the figure span sp: sp = 280 gives a 1-unit thin stroke and a 2-unit outline.
// In order: outline (cut), two thin strokes (roll, bend), a dash-dot centre line (ctr) and a
// marked cut stroke.
Styles STY(double sp) {
  const double w = sp / 280;
  const std::string thin =
      "fill=\"none\" stroke=\"var(--fig)\" stroke-width=\"" + n3(w) + "\" opacity=\"0.45\"";
  return {
      {"fill=\"var(--fill)\" stroke=\"var(--fig)\" stroke-width=\"" + n3(2 * w) + "\"", "cut"},
      {thin, "roll"},
      {thin, "bend"},
      {"fill=\"none\" stroke=\"var(--ink-3)\" stroke-width=\"" + n3(w) + "\" stroke-dasharray=\"" +
           n3(9 * w) + " " + n3(4 * w) + " " + n3(2 * w) + " " + n3(4 * w) + "\"",
       "ctr"},
      {"fill=\"none\" stroke=\"var(--mark)\" stroke-width=\"" + n3(2.4 * w) + "\"", "cut"},
  };
}

// NO_LAYER makes record() skip these reference strokes, so they appear in the markup but never in
// a capture.
Style REF(double sp) {
  return {"fill=\"none\" stroke=\"var(--ink-3)\" stroke-width=\"" + n3(sp / 520) + "\" stroke-dasharray=\"" +
              n3(sp / 90) + " " + n3(sp / 160) + "\"",
          NO_LAYER};
}

// Each builder takes the next id from the current session, so ids follow whatever SessionScope is
// active.
Dwg::Dwg() : id_("g" + std::to_string(drawSession().nextGid++)) {}

// A zero or non-finite record scale becomes 1, so record() never divides by zero.
void Dwg::recScale(double sx, double sy) {
  sx_ = sx == 0 || !std::isfinite(sx) ? 1 : sx;
  sy_ = sy == 0 || !std::isfinite(sy) ? 1 : sy;
}

void Dwg::hot(std::vector<Seg> segs, std::string t, std::vector<std::pair<std::string, std::string>> rows,
              std::vector<Pt> pts) {
  zones_.push_back({std::move(segs), std::move(pts), std::move(t), std::move(rows)});
}

// b_ is [minX, minY, maxX, maxY]; non-finite points leave it unchanged.
void Dwg::widen(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  b_[0] = std::min(b_[0], x);
  b_[1] = std::min(b_[1], y);
  b_[2] = std::max(b_[2], x);
  b_[3] = std::max(b_[3], y);
}

// Order of precedence: an explicit non-empty layer, then the style's layer, then "cut".
std::string Dwg::layerOf(const Style& st, const std::optional<std::string>& lyr) const {
  if (lyr && !lyr->empty()) return *lyr;
  if (!st.layer.empty()) return st.layer;
  return "cut";
}

void Dwg::record(const std::vector<Pt>& pts, bool closed, const std::string& layer) {
  CaptureState& cap = captureState();
  // Nothing is recorded outside a capture, for fewer than two points, or on NO_LAYER. Points are
  // divided by the record scale, so x = 50 with sx_ = 2.5 records 20.
  if (!cap.open || pts.size() < 2 || layer == NO_LAYER) return;
  sm::kernel::DrawingRecord r;
  r.l = layer;
  r.c = closed;
  r.p.reserve(pts.size());
  for (const auto& p : pts) r.p.push_back({p[0] / sx_, p[1] / sy_});
  cap.geo.push_back(std::move(r));
}

void Dwg::poly(const std::vector<Pt>& pts, const Style& st, bool close,
               const std::optional<std::string>& lyr) {
  if (pts.empty()) return;
  // Finite points widen the bounds even when one non-finite point keeps the path out of the
  // markup. record() still captures such a path, and collectFig then rejects the figure.
  for (const auto& p : pts) widen(p[0], p[1]);
  const std::string layer = layerOf(st, lyr);
  // A non-finite point would write NaN into the markup: that stroke is left out.
  if (allFinite(pts)) paths_.push_back({"<path d=\"" + pathData(pts, close) + "\"", st.attrs, layer});
  record(pts, close, layer);
}

void Dwg::line(double x1, double y1, double x2, double y2, const Style& st,
               const std::optional<std::string>& lyr) {
  poly({{x1, y1}, {x2, y2}}, st, false, lyr);
}

void Dwg::dot(double x, double y, double r, const std::string& fill) {
  widen(x - r, y - r);
  widen(x + r, y + r);
  if (std::isfinite(x) && std::isfinite(y) && std::isfinite(r))
    paths_.push_back({"<circle cx=\"" + n3(x) + "\" cy=\"" + n3(y) + "\" r=\"" + n3(r) + "\"",
                      "fill=\"" + esc(fill) + "\"", "ctr"});
  // A dot is recorded as its two diameters on the ctr layer, a cross through the centre.
  record({{x - r, y}, {x + r, y}}, false, "ctr");
  record({{x, y - r}, {x, y + r}}, false, "ctr");
}

void Dwg::circle(double cx, double cy, double r, const Style& st, const std::optional<std::string>& lyr) {
  // r is in record units, so the ellipse radii take the scale and the circle stays round once
  // record units divide it out. With r = 10, sx_ = 2 and sy_ = 1, the ellipse is drawn with rx 20,
  // ry 10.
  const double rx = r * sx_, ry = r * sy_;
  widen(cx - rx, cy - ry);
  widen(cx + rx, cy + ry);
  const std::string layer = layerOf(st, lyr);
  if (std::isfinite(cx) && std::isfinite(cy) && std::isfinite(rx) && std::isfinite(ry))
    paths_.push_back(
        {"<ellipse cx=\"" + n3(cx) + "\" cy=\"" + n3(cy) + "\" rx=\"" + n3(rx) + "\" ry=\"" + n3(ry) + "\"",
         st.attrs, layer});
  CaptureState& cap = captureState();
  if (!cap.open || layer == NO_LAYER) return;
  sm::kernel::DrawingRecord rec;
  rec.l = layer;
  rec.c = true;
  const double tx = cx / sx_, ty = cy / sy_;
  rec.circ = std::array<double, 3>{tx, ty, r};
  // 25 points: the last repeats the first (i % 24 = 0), closing the ring.
  for (int i = 0; i <= CIRCLE_RECORD_STEPS; ++i) {
    const double a = 2 * sm::kernel::PI * (i % CIRCLE_RECORD_STEPS) / CIRCLE_RECORD_STEPS;
    rec.p.push_back({tx + r * std::cos(a), ty + r * std::sin(a)});
  }
  cap.geo.push_back(std::move(rec));
}

void Dwg::contour(const std::vector<Pt>& pts, const std::vector<ArcOf>& arcs, const Style& st, bool close,
                  const std::optional<std::string>& lyr) {
  if (pts.empty()) return;
  // Comparing capture counts around poly shows whether it recorded; arcs attach only to that new
  // record, with centres divided by the scale.
  const size_t before = captureState().geo.size();
  poly(pts, st, close, lyr);
  CaptureState& cap = captureState();
  if (cap.geo.size() == before) return;
  std::vector<sm::kernel::ArcSpan> spans;
  for (const auto& a : arcs) spans.push_back({{a.c[0] / sx_, a.c[1] / sy_}, a.r, a.a0, a.a1, a.i0, a.i1});
  cap.geo.back().arcs = std::move(spans);
}

void Dwg::txt(double x, double y, const std::string& s, const TxtOpt& o) {
  widen(x, y);
  texts_.push_back({x, y, s, o});
  CaptureState& cap = captureState();
  // A numbered text adds a dimension-table entry, labelled by tableLabel when given, else by the
  // shown text.
  if (cap.open && o.n) cap.dims.push_back({*o.n, o.tableLabel.value_or(s)});
}

void Dwg::dim(double x1, double y1, double x2, double y2, const std::string& label, const DimOpt& o) {
  // Sizes follow the span at call time; tick length tk = span / 60, so span 600 → 10 units.
  const double sp = span(), tk = sp / 60;
  const Style st{"fill=\"none\" stroke=\"var(--mark)\" stroke-width=\"" + n3(sp / 170) + "\"", "mark"};
  const double dx = x2 - x1, dy = y2 - y1;
  double L = std::hypot(dx, dy);
  if (L == 0) L = 1;
  // (ux, uy) is the unit normal to the left of 1 → 2; a zero-length dim uses L = 1 to avoid
  // dividing by zero.
  const double ux = -dy / L, uy = dx / L;
  if (o.off) {
    // off moves the whole dimension line along the normal by off tick lengths.
    const double m = *o.off * tk;
    x1 += ux * m, y1 += uy * m, x2 += ux * m, y2 += uy * m;
  }
  // Counts taken before the main line show whether it was drawn and recorded, and dims_ keeps
  // these indices to find the line, ticks and record later.
  const size_t pathsBefore = paths_.size(), geoBefore = captureState().geo.size();
  line(x1, y1, x2, y2, st);
  const bool drawn = paths_.size() > pathsBefore;
  const bool recorded = captureState().open && captureState().geo.size() > geoBefore;
  line(x1 - ux * tk / 2, y1 - uy * tk / 2, x1 + ux * tk / 2, y1 + uy * tk / 2, st);
  line(x2 - ux * tk / 2, y2 - uy * tk / 2, x2 + ux * tk / 2, y2 + uy * tk / 2, st);
  double ang = 0;
  // The angle is folded into (−90, 90] so the label never reads upside down; a line pointing left
  // (180°) gives 0°.
  if (o.rot) {
    ang = std::atan2(dy, dx) * 180 / sm::kernel::PI;
    while (ang > 90) ang -= 180;
    while (ang <= -90) ang += 180;
  }
  // The label sits at the midpoint, side tick lengths along the normal.
  const double lx = (x1 + x2) / 2 + o.side * tk * ux, ly = (y1 + y2) / 2 + o.side * tk * uy;
  TxtOpt t;
  t.n = o.n;
  t.tableLabel = label;
  t.c = "var(--mark)";
  t.s2 = o.s2;
  t.w = 700;
  t.rot = ang;
  txt(lx, ly, o.print.value_or(label), t);
  if (drawn) {
    // The stored normal points to the label's side.
    const double sideSign = o.side < 0 ? -1 : 1;
    dims_.push_back({texts_.size() - 1, pathsBefore, zones_.size(),
                     recorded ? std::optional<size_t>(geoBefore) : std::nullopt, Seg{x1, y1, x2, y2},
                     Pt{sideSign * ux, sideSign * uy}, tk});
  }
  // "name value" splits at the last space into a hot-zone title and a 尺寸 row. A label without a
  // space, or whose only space is leading, stays whole.
  const size_t blank = label.rfind(' ');
  if (blank == std::string::npos || blank == 0)
    hot({{x1, y1, x2, y2}}, label, {}, {{lx, ly}});
  else
    hot({{x1, y1, x2, y2}}, label.substr(0, blank), {{"尺寸", label.substr(blank + 1)}}, {{lx, ly}});
}

double Dwg::span() const {
  // No point widened yet, so the span is 1.
  if (b_[0] > b_[2]) return 1;
  return std::max(b_[2] - b_[0], b_[3] - b_[1]);
}

std::vector<Seg> segsOf(const std::vector<Pt>& pts) {
  std::vector<Seg> s;
  for (size_t i = 1; i < pts.size(); ++i) s.push_back({pts[i - 1][0], pts[i - 1][1], pts[i][0], pts[i][1]});
  return s;
}

double awayS(double x1, double y1, double x2, double y2, double cx, double cy) {
  const double dx = x2 - x1, dy = y2 - y1;
  double L = std::hypot(dx, dy);
  if (L == 0) L = 1;
  const double mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
  // +1 when (midpoint − centre) points along the left normal (−dy, dx), else −1; s times that
  // normal points away from (cx, cy).
  return ((mx - cx) * (-dy / L) + (my - cy) * (dx / L)) > 0 ? 1 : -1;
}

// Same text as toFixed(x, 3) with its trailing zeros trimmed, without
// toFixed's long decimal expansion: every coordinate of every figure passes
// here. x = m·2^e exactly, so the rounding digit comes from integer shifts.
std::string n3(double x) {
  const double ax = std::fabs(x);
  // !(ax < limit) also catches NaN, sending it to slowN3.
  if (!(ax < FAST_N3_LIMIT)) return slowN3(x);
  int k = 0;
  const double f = std::frexp(ax, &k);  // ax = f·2^k, f in [0.5, 1)
  // m is the exact 53-bit integer significand, since f carries at most 53 significant bits.
  const auto m = static_cast<unsigned long long>(std::ldexp(f, 53));
  const int shift = 53 - k;  // ax = m / 2^shift
  // q = ax·10^4 truncated: three kept decimals plus one rounding digit. E.g. 0.0625 → q = 625,
  // kept 62, then digit 5 rounds to 63 → "0.063".
  unsigned __int128 q = static_cast<unsigned __int128>(m) * 10000u;
  // A shift of 128 or more leaves nothing down to the fourth decimal, so q = 0; a negative shift
  // (ax ≥ 2^53) scales up.
  q = shift >= 128 ? 0 : shift >= 0 ? q >> shift : q << -shift;
  unsigned long long kept = static_cast<unsigned long long>(q / 10);
  if (q % 10 >= 5) ++kept;  // halves away from zero, on the exact value
  // Digits written from the end, without printf: thousands a figure.
  char buf[32];
  char* const end = buf + sizeof buf;
  char* p = end;
  // kept is in thousandths; trailing zeros of the fraction are dropped, so kept 63 → "0.063" and
  // kept 2500 → "2.5".
  unsigned frac = static_cast<unsigned>(kept % 1000);
  if (frac != 0) {
    int digits = 3;
    for (; frac % 10 == 0; frac /= 10) --digits;
    for (; digits > 0; --digits, frac /= 10) *--p = static_cast<char>('0' + frac % 10);
    *--p = '.';
  }
  unsigned long long whole = kept / 1000;
  do {
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  // A negative that rounds to zero prints "0", not "-0", matching slowN3.
  if (x < 0 && kept != 0) *--p = '-';
  return std::string(p, end);
}

// Escapes &, <, > and " for double-quoted attributes and text; single quotes pass through.
std::string esc(const std::string& s) {
  std::string o;
  o.reserve(s.size());
  for (char ch : s) {
    switch (ch) {
      case '&':
        o += "&amp;";
        break;
      case '<':
        o += "&lt;";
        break;
      case '>':
        o += "&gt;";
        break;
      case '"':
        o += "&quot;";
        break;
      default:
        o += ch;
    }
  }
  return o;
}

}  // namespace sm::drawing
