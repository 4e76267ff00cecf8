// Where a figure's labels may stand: their footprints as turned rectangles,
// a pass that moves overlapping labels apart inside the figure's frame, and
// the parts of a line left outside a label (so a dimension line stops short of
// its text). Coordinates are drawing units, y down.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/drawing/dwg.hpp"

namespace sm::drawing {

// A rectangle centred on c, half sizes hw along its reading direction u (a
// unit vector) and hh across it.
struct LabelBox {
  Pt c{};
  double hw = 0, hh = 0;
  Pt u{1, 0};
};

// A label's footprint in one direction: the room kept free of other labels
// and what the reader sees of it.
struct LabelForm {
  LabelBox box, seen;
};

// What the pass knows of one label: its footprint, the direction it may slide
// in (its dimension line) and how far before it needs a leader, and the side
// away from what it names.
struct LabelSlot {
  LabelBox box;
  // What the reader sees of it, when less than `box` (the room kept free of
  // other labels): dimension lines are kept out of this and its centre must
  // be nearest its own line.
  std::optional<LabelBox> seen;
  std::optional<Pt> along;
  double reach = 0;
  Pt away{0, -1};
  std::optional<size_t> line;  // its own dimension line, of those the pass is given
  // The same label drawn level, for a turned one that finds no place at its
  // own line as it is.
  std::optional<LabelForm> level;
};

using Frame = std::array<double, 4>;  // x, y, width, height

// Estimated width of a text in font sizes: 1 for a character above code 255,
// `narrow` for any other.
double textEm(const std::string& s, double narrow = 0.6);

bool boxesOverlap(const LabelBox& a, const LabelBox& b);
bool boxInside(const LabelBox& b, const Frame& frame);
LabelBox shifted(LabelBox b, Pt by);

// The offsets a crowded label tries, cheapest first: it takes the first
// that is inside the frame and overlaps no label placed before it.
std::vector<Pt> candidatePlaces(const LabelSlot& label);

// One offset per label. A label that overlaps no other keeps {0, 0}; of an
// overlapping group the first drawn stays and the others move to the nearest
// free place inside the frame, or stay when there is none. The dimension
// lines never move: a label whose seen box one of them crosses, other than
// its own, or that stands nearer another line than its own, moves like a
// covered one; a turned label that finds no place at its own line may stand
// level instead (its offset then moves its level form), which `levelled`
// tells.
std::vector<Pt> separateLabels(const std::vector<LabelSlot>& labels, const Frame& frame,
                               const std::vector<Seg>& lines = {}, std::vector<bool>* levelled = nullptr);

// The pieces of the segment that lie outside the box: none, one or two.
std::vector<Seg> outsideOf(const Seg& s, const LabelBox& b);

}  // namespace sm::drawing
