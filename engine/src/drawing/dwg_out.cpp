// The finished markup of a builder: grid, paths, the CUT overlay and texts in
// one svg element. Only presentation attributes: the page's style policy
// refuses inline styles.
#include <cmath>

#include "sheetmetal/drawing/capture.hpp"
#include "sheetmetal/drawing/dwg.hpp"
#include "sheetmetal/drawing/label_layout.hpp"

namespace sm::drawing {
namespace {

constexpr double BADGE_R = 0.62;
// The overlay's stroke is screen pixels (non-scaling), so it cannot follow the
// drawing's size: one width whatever the unit.
constexpr const char* OVERLAY_WIDTH = "1.5";

double rad(double d) { return d * sm::kernel::PI / 180; }

// Sets the first stroke attribute's value to none, or appends one; 8 is the length of stroke=" and
// stroke-width never matches it, so stroke="red" stroke-width="2" becomes stroke="none"
// stroke-width="2".
std::string withoutStroke(const std::string& attrs) {
  std::string out = attrs;
  const size_t at = out.find("stroke=\"");
  if (at != std::string::npos) {
    const size_t end = out.find('"', at + 8);
    out.replace(at, end - at + 1, "stroke=\"none\"");
  } else {
    out += " stroke=\"none\"";
  }
  return out;
}

struct Overlay {
  std::vector<const sm::sheet::SheetEntity*> cut;
  double scale = 1;
};

// No screen cut gives no entities and scale 1, so out() neither widens the bounds nor hides cut
// paths.
Overlay overlayOf() {
  Overlay o;
  const auto& sc = screenCut();
  if (!sc) return o;
  o.scale = sc->scale;
  for (const auto& e : sc->entities)
    if (e.layer == "CUT") o.cut.push_back(&e);
  return o;
}

}  // namespace

std::string Dwg::out(double pad, bool grid, const std::optional<std::array<double, 4>>& box) {
  const Overlay ov = overlayOf();
  if (!ov.cut.empty()) {
    std::vector<sm::sheet::SheetEntity> ents;
    for (const auto* e : ov.cut) ents.push_back(*e);
    // Millimetres are divided by the overlay's scale and multiplied by the builder's, the same
    // mapping the overlay group applies: minX 100 at scale 2 with sx_ 1 widens to x 50.
    const sm::sheet::Bounds mb = sm::sheet::bounds(ents);
    // y is mirrored: the millimetre top becomes the drawing's smallest y.
    widen(mb.minX * sx_ / ov.scale, -mb.maxY * sy_ / ov.scale);
    widen(mb.maxX * sx_ / ov.scale, -mb.minY * sy_ / ov.scale);
  }
  if (b_[0] > b_[2] && !box) return "";  // an empty view with a given frame is still a view
  double w = std::max(b_[2] - b_[0], 0.0), h = std::max(b_[3] - b_[1], 0.0);
  if (w == 0) w = 1;
  if (h == 0) h = 1;
  double sp = std::max(w, h);
  // The font comes from the geometry's span before texts widen it, so labels do not enlarge their
  // own font: a 270-wide figure gets font size 10.
  const double fs = sp / 27;

  // Without a frame, each text's estimate widens the bounds, a turned one as a square of half side
  // max(tw/2, F) about its anchor at any angle; the span is measured again for padding and grid,
  // while fs stays.
  if (!box) {
    for (const auto& t : texts_) {
      const double F = fs * t.o.s2, cy = t.y + t.o.dy * fs;
      const double tw = textEm(t.s) * F + (t.o.n ? 1.75 * F : 0);
      if (t.o.rot != 0) {
        const double hs = std::max(tw / 2, F);
        widen(t.x - hs, cy - hs);
        widen(t.x + hs, cy + hs);
      } else {
        const double left = t.o.a == "middle" ? t.x - tw / 2 : t.o.a == "end" ? t.x - tw : t.x;
        widen(left, cy - 0.75 * F);
        widen(left + tw, cy + 0.75 * F);
      }
    }
    w = b_[2] - b_[0], h = b_[3] - b_[1];
    if (w == 0) w = 1;
    if (h == 0) h = 1;
    sp = std::max(w, h);
  }
  std::array<double, 4> vb;
  if (box) {
    vb = *box;
    // The frame is x, y, width, height, so the span is its larger side; otherwise the pad is a
    // share of the span, 0.05 of 200 giving 10 per side.
    sp = std::max((*box)[2], (*box)[3]);
  } else {
    const double P = pad * sp;
    vb = {b_[0] - P, b_[1] - P, w + 2 * P, h + 2 * P};
  }
  // Labels move before the lines are broken at them; capture and the zone hand-off below read the
  // moved positions.
  placeLabels(fs, vb);
  breakDimLines(fs);
  CaptureState& cap = captureState();
  // Back in record units: positions divide by sx_ and sy_, size by the larger scale, and the angle
  // is recomputed per axis, so rot 45 with sx_ 1 and sy_ 2 records about 26.57 degrees.
  if (cap.open) {
    for (const auto& t : texts_) {
      const double a = rad(t.o.rot);
      cap.annotations.push_back({t.x / sx_, (t.y + t.o.dy * fs) / sy_, fs * t.o.s2 / std::max(sx_, sy_),
                                 t.o.n ? "[" + std::to_string(*t.o.n) + "] " + t.s : t.s, t.o.a,
                                 std::atan2(std::sin(a) / sy_, std::cos(a) / sx_) * 180 / sm::kernel::PI});
    }
  }

  std::string s;
  s.reserve(256 + paths_.size() * 96 + texts_.size() * 256);
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"dwg\" data-hid=\"" + id_ + "\" viewBox=\"" +
       n3(vb[0]) + " " + n3(vb[1]) + " " + n3(vb[2]) + " " + n3(vb[3]) +
       "\" stroke-linejoin=\"round\" stroke-linecap=\"round\">";
  if (grid && !cap.noGrid) {
    const double g = sp / 13;
    s += "<defs><pattern id=\"" + id_ + "\" width=\"" + n3(g) + "\" height=\"" + n3(g) +
         "\" patternUnits=\"userSpaceOnUse\"><path d=\"M" + n3(g) + " 0 L0 0 L0 " + n3(g) +
         "\" fill=\"none\" stroke=\"var(--grid)\" stroke-width=\"" + n3(sp / 700) + "\"/></pattern></defs>";
    s += "<rect x=\"" + n3(vb[0]) + "\" y=\"" + n3(vb[1]) + "\" width=\"" + n3(vb[2]) + "\" height=\"" +
         n3(vb[3]) + "\" fill=\"url(#" + id_ + ")\"/>";
  }
  // The finished drawing hands its zones to the session rather than copy them.
  if (!zones_.empty()) drawSession().zones.emplace_back(id_, std::move(zones_));

  // With an overlay, legacy cut paths keep their fill and other attributes but lose their stroke,
  // so only the overlay's lines show.
  const bool hideCut = !ov.cut.empty();
  for (const auto& p : paths_) {
    if (p.shape.empty()) continue;  // a dimension line its label covers whole
    s += p.shape;
    if (hideCut && p.layer == "cut") {
      s += ' ' + withoutStroke(p.attrs) + " data-legacy-cut=\"1\"";
    } else if (!p.attrs.empty()) {
      s += ' ' + p.attrs;
    }
    s += "/>";
  }
  if (hideCut) {
    // Maps millimetres into the drawing with y mirrored, as the widening above did.
    s += "<g transform=\"scale(" + n3(sx_ / ov.scale) + " " + n3(-sy_ / ov.scale) + ")\">";
    for (size_t i = 0; i < ov.cut.size(); ++i)
      s += "<path data-core-cut=\"" + std::to_string(i) + "\" d=\"" + sm::sheet::svgPathData(*ov.cut[i]) +
           "\" fill=\"none\" stroke=\"var(--fig)\" stroke-width=\"" + OVERLAY_WIDTH +
           "\" vector-effect=\"non-scaling-stroke\"/>";
    s += "</g>";
  }

  for (const auto& t : texts_) {
    const double F = fs * t.o.s2, cy = t.y + t.o.dy * fs;
    if (!std::isfinite(t.x) || !std::isfinite(cy)) continue;
    const bool turned = t.o.rot != 0;
    if (turned) s += "<g transform=\"rotate(" + n3(t.o.rot) + " " + n3(t.x) + " " + n3(cy) + ")\">";
    double x = t.x;
    std::string anchor = t.o.a;
    // The badge sits at the left of the estimated width, textEm plus 1.75, and the text then
    // starts after it: F 10, middle at x 100 and textEm 4 give tw 57.5, left 71.25, badge at 77.45
    // and text from 87.15.
    if (t.o.n) {
      const double tw = textEm(t.s) * F + 1.75 * F;
      const double left = anchor == "middle" ? x - tw / 2 : anchor == "end" ? x - tw : x;
      const double bx = left + BADGE_R * F;
      s += "<circle cx=\"" + n3(bx) + "\" cy=\"" + n3(cy) + "\" r=\"" + n3(BADGE_R * F) +
           "\" fill=\"var(--fig)\" stroke=\"var(--panel)\" stroke-width=\"" + n3(0.14 * F) + "\"/>";
      s += "<text x=\"" + n3(bx) + "\" y=\"" + n3(cy) + "\" font-size=\"" + n3(0.86 * F) +
           "\" fill=\"#fff\" font-weight=\"700\" text-anchor=\"middle\" font-family=\"var(--f-ui)\" "
           "dominant-baseline=\"central\">" +
           std::to_string(*t.o.n) + "</text>";
      x = left + 2 * BADGE_R * F + 0.35 * F;
      anchor = "start";
    }
    // The halo stroke is 0.3 of the base font fs, not of F, and is painted under the fill.
    s += "<text x=\"" + n3(x) + "\" y=\"" + n3(cy) + "\" font-size=\"" + n3(F) + "\" fill=\"" + esc(t.o.c) +
         "\" text-anchor=\"" + esc(anchor) + "\" font-weight=\"" + std::to_string(t.o.w) +
         "\" font-family=\"var(--f-ui)\" dominant-baseline=\"central\" paint-order=\"stroke\" "
         "stroke=\"var(--panel)\" stroke-width=\"" +
         n3(0.3 * fs) + "\" stroke-linejoin=\"round\">" + esc(t.s) + "</text>";
    if (turned) s += "</g>";
  }
  s += "</svg>";
  return s;
}

}  // namespace sm::drawing
