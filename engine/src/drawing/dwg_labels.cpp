// After a figure is complete: labels that would cover each other (in room
// for their work-sheet form too), that a dimension line not their own
// crosses where they are seen, or that stand nearer another line than their
// own are moved (along their dimension line, else to a leader, drawn level
// when turned they find no place) inside the frame, and each dimension line
// is broken where its own label stands.
#include <algorithm>
#include <cmath>

#include "sheetmetal/drawing/capture.hpp"
#include "sheetmetal/drawing/dwg.hpp"
#include "sheetmetal/drawing/label_layout.hpp"

namespace sm::drawing {
namespace {

// Half the height a label claims, in its font sizes: the font's whole line
// box (ascender to descender, a little above centre), so rendered texts do
// not touch either.
constexpr double HALF_LINE = 0.8;
// Air between a dimension line's ends and its text, in font sizes.
constexpr double LINE_GAP = 0.25;
constexpr double SHEET_NARROW = 0.65;       // the work sheet's estimate of a narrow character
constexpr double LEADER_WIDTH = 1.0 / 340;  // of the figure's span

LabelBox textBox(const Dwg::Text& t, double fs) {
  const double F = fs * t.o.s2;
  // The work sheet writes a number as "[n] " before the text, in a font
  // whose narrow characters are wider: the box holds either form.
  const double onScreen = textEm(t.s) + (t.o.n ? 1.75 : 0);
  const double onSheet = textEm(t.o.n ? "[" + std::to_string(*t.o.n) + "] " + t.s : t.s, SHEET_NARROW);
  const double tw = std::max(onScreen, onSheet) * F;
  const double a = t.o.rot * sm::kernel::PI / 180;
  const Pt u{std::cos(a), std::sin(a)};
  const double along = t.o.a == "start" ? tw / 2 : t.o.a == "end" ? -tw / 2 : 0;
  const double cy = t.y + t.o.dy * fs;
  return {{t.x + along * u[0], cy + along * u[1]}, tw / 2, HALF_LINE * F, u};
}

// What the reader sees of a text on screen: its characters at the page
// font's width (a narrow one wider than the estimate that sizes the figure),
// after the badge of a numbered text, over most of the line height.
constexpr double SCREEN_NARROW = 0.65;
constexpr double SEEN_HALF = 0.72;
constexpr double BADGE_ROOM = 1.59;  // badge and gap before a numbered text, as drawn

LabelBox seenBox(const Dwg::Text& t, double fs) {
  const double F = fs * t.o.s2;
  const double text = textEm(t.s, SCREEN_NARROW) * F;
  double left, right;
  if (t.o.n) {
    // The badge stands where the estimate's text would start.
    const double tw = (textEm(t.s) + 1.75) * F;
    left = t.o.a == "middle" ? -tw / 2 : t.o.a == "end" ? -tw : 0;
    right = left + BADGE_ROOM * F + text;
  } else {
    left = t.o.a == "middle" ? -text / 2 : t.o.a == "end" ? -text : 0;
    right = left + text;
  }
  const double a = t.o.rot * sm::kernel::PI / 180;
  const Pt u{std::cos(a), std::sin(a)};
  const double along = (left + right) / 2, cy = t.y + t.o.dy * fs;
  return {{t.x + along * u[0], cy + along * u[1]}, (right - left) / 2, SEEN_HALF * F, u};
}

Pt unitOf(const Seg& s) {
  const double dx = s[2] - s[0], dy = s[3] - s[1], L = std::hypot(dx, dy);
  return L == 0 ? Pt{1, 0} : Pt{dx / L, dy / L};
}

std::string pathOf(const std::vector<Seg>& pieces) {
  std::string d;
  for (const Seg& p : pieces) {
    if (!d.empty()) d += ' ';
    d += "M" + n3(p[0]) + " " + n3(p[1]) + " L" + n3(p[2]) + " " + n3(p[3]);
  }
  return "<path d=\"" + d + "\"";
}

}  // namespace

void Dwg::placeLabels(double fs, const std::array<double, 4>& frame) {
  if (texts_.empty()) return;
  std::vector<LabelSlot> slots(texts_.size());
  for (size_t i = 0; i < texts_.size(); ++i) {
    slots[i].box = textBox(texts_[i], fs);
    slots[i].seen = seenBox(texts_[i], fs);
    slots[i].away = {0, -1};
  }
  std::vector<const DimMark*> dimOf(texts_.size(), nullptr);
  std::vector<Seg> lines;
  for (const DimMark& d : dims_) {
    LabelSlot& s = slots[d.text];
    s.along = unitOf(d.line);
    s.reach = std::hypot(d.line[2] - d.line[0], d.line[3] - d.line[1]) / 2;
    s.away = d.away;
    s.line = lines.size();
    lines.push_back(d.line);
    dimOf[d.text] = &d;
    if (texts_[d.text].o.rot != 0) {
      Text level = texts_[d.text];
      level.o.rot = 0;
      s.level = LabelForm{textBox(level, fs), seenBox(level, fs)};
    }
  }
  std::vector<bool> levelled;
  const std::vector<Pt> moves = separateLabels(slots, frame, lines, &levelled);
  const Style leader{
      "fill=\"none\" stroke=\"var(--mark)\" stroke-width=\"" + n3(27 * fs * LEADER_WIDTH) + "\"", "mark"};
  for (size_t i = 0; i < texts_.size(); ++i) {
    const Pt m = moves[i];
    if (m[0] == 0 && m[1] == 0) continue;
    texts_[i].x += m[0];
    texts_[i].y += m[1];
    if (levelled[i]) texts_[i].o.rot = 0;
    const LabelBox home = levelled[i] ? slots[i].level->box : slots[i].box, now = shifted(home, m);
    const DimMark* d = dimOf[i];
    if (d) {
      for (Pt& p : zones_[d->zone].pts) p = {p[0] + m[0], p[1] + m[1]};
      const Pt u = *slots[i].along;
      const double slide = m[0] * u[0] + m[1] * u[1], lift = m[0] * -u[1] + m[1] * u[0];
      if (std::fabs(lift) < 1e-12 && std::fabs(slide) <= slots[i].reach) continue;
    } else if (boxesOverlap(home, now)) {
      continue;
    }
    // A leader from what the label names to the nearest side of its new place.
    const Pt from = d ? Pt{(d->line[0] + d->line[2]) / 2, (d->line[1] + d->line[3]) / 2} : home.c;
    const std::vector<Seg> part = outsideOf({from[0], from[1], now.c[0], now.c[1]}, now);
    if (!part.empty() && part[0][0] == from[0] && part[0][1] == from[1])
      line(part[0][0], part[0][1], part[0][2], part[0][3], leader);
  }
}

void Dwg::breakDimLines(double fs) {
  CaptureState& cap = captureState();
  for (auto d = dims_.rbegin(); d != dims_.rend(); ++d) {
    LabelBox box = textBox(texts_[d->text], fs);
    box.hw += LINE_GAP * fs * texts_[d->text].o.s2;
    const std::vector<Seg> pieces = outsideOf(d->line, box);
    if (pieces.size() == 1 && pieces[0] == d->line) continue;  // the label stands clear of it
    // A label that covers its whole line leaves only the ticks to mark the ends.
    paths_[d->path].shape = pieces.empty() ? "" : pathOf(pieces);
    if (!cap.open || !d->record || *d->record >= cap.geo.size()) continue;
    auto& rec = cap.geo[*d->record];
    if (rec.l != "mark" || rec.p.size() != 2) continue;
    if (pieces.empty()) {
      cap.geo.erase(cap.geo.begin() + *d->record);
      continue;
    }
    auto recordOf = [&](const Seg& p) {
      sm::kernel::DrawingRecord r = rec;
      r.p = {{p[0] / sx_, p[1] / sy_}, {p[2] / sx_, p[3] / sy_}};
      return r;
    };
    const sm::kernel::DrawingRecord first = recordOf(pieces[0]);
    if (pieces.size() == 2) cap.geo.insert(cap.geo.begin() + *d->record + 1, recordOf(pieces[1]));
    cap.geo[*d->record] = first;
  }
}

}  // namespace sm::drawing
