// Labels that would cover each other are parted inside the figure's frame;
// labels that cover nothing stay exactly where the figure put them; a
// dimension line stops short of its own text, on screen and in the records.
#include "sheetmetal/drawing/label_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "sheetmetal/drawing/capture.hpp"
#include "sheetmetal/drawing/dwg.hpp"

namespace {

using namespace sm::drawing;

LabelSlot slot(double cx, double cy, double hw, double hh, double deg = 0) {
  const double a = deg * sm::kernel::PI / 180;
  LabelSlot s;
  s.box = {{cx, cy}, hw, hh, {std::cos(a), std::sin(a)}};
  return s;
}

TEST(LabelBoxes, OverlapOfTurnedRectanglesAndTouchingCountsAsApart) {
  struct Row {
    LabelBox a, b;
    bool overlap;
  };
  const Pt flat{1, 0}, diag{std::sqrt(0.5), std::sqrt(0.5)};
  for (const Row& r : {
           Row{{{0, 0}, 2, 1, flat}, {{3, 0}, 2, 1, flat}, true},
           Row{{{0, 0}, 2, 1, flat}, {{4, 0}, 2, 1, flat}, false},  // edges touch
           Row{{{0, 0}, 2, 1, flat}, {{0, 2.5}, 2, 1, flat}, false},
           Row{{{0, 0}, 1, 0.1, diag}, {{1.5, 1.5}, 1, 0.1, diag}, false},  // on one diagonal, ends apart
           Row{{{0, 0}, 3, 0.1, diag}, {{0, 0.5}, 3, 0.1, flat}, true},
           // Their upright boxes overlap, the turned rectangles do not.
           Row{{{0, 0}, 3, 0.2, diag}, {{2.2, -0.3}, 0.5, 0.5, flat}, false},
       }) {
    EXPECT_EQ(boxesOverlap(r.a, r.b), r.overlap);
    EXPECT_EQ(boxesOverlap(r.b, r.a), r.overlap);
  }
}

TEST(LabelPass, LabelsThatCoverNothingStayAndCoveringOnesPartInsideTheFrame) {
  const Frame frame{-50, -50, 100, 100};
  std::vector<LabelSlot> labels = {slot(-30, -30, 5, 1), slot(0, 0, 6, 1), slot(2, 0.5, 6, 1),
                                   slot(1, -0.5, 6, 1), slot(30, 30, 4, 1, 45)};
  const std::vector<Pt> moves = separateLabels(labels, frame);
  ASSERT_EQ(moves.size(), labels.size());
  EXPECT_EQ(moves[0], (Pt{0, 0}));
  EXPECT_EQ(moves[1], (Pt{0, 0}));  // the first of a crowded group keeps its place
  EXPECT_EQ(moves[4], (Pt{0, 0}));
  std::vector<LabelBox> now;
  for (size_t i = 0; i < labels.size(); ++i) now.push_back(shifted(labels[i].box, moves[i]));
  for (size_t i = 0; i < now.size(); ++i) {
    EXPECT_TRUE(boxInside(now[i], frame)) << i;
    for (size_t j = i + 1; j < now.size(); ++j) EXPECT_FALSE(boxesOverlap(now[i], now[j])) << i << " " << j;
  }
}

TEST(LabelPass, ADimensionLabelSlidesAlongItsLineBeforeLeavingIt) {
  const Frame frame{-100, -100, 200, 200};
  LabelSlot fixed = slot(0, -2, 4, 1.5), dim = slot(0, -2, 4, 1.5);
  dim.along = Pt{1, 0};
  dim.reach = 50;
  dim.away = {0, -1};
  const std::vector<Pt> moves = separateLabels({fixed, dim}, frame);
  EXPECT_EQ(moves[1][1], 0);
  EXPECT_GT(std::fabs(moves[1][0]), 0);
  // With no room along the line it goes outwards, away from what it names.
  dim.reach = 0;
  const std::vector<Pt> out = separateLabels({fixed, dim}, frame);
  EXPECT_LT(out[1][1], 0);
}

TEST(LabelPass, LabelsLeaveLinesNotTheirOwnAndStayNearestTheirOwn) {
  const Frame frame{-100, -100, 200, 200};
  const std::vector<Seg> lines = {{-50, 0, 50, 0}, {-50, 3, 50, 3}};
  auto crossedBy = [](const LabelBox& b, const Seg& l) { return outsideOf(l, b) != std::vector<Seg>{l}; };
  auto onLine = [](LabelSlot s, size_t line) {
    s.along = Pt{1, 0};
    s.reach = 50;
    s.line = line;
    return s;
  };
  const LabelSlot nearerTheOther = onLine(slot(0, 1.6, 4, 1), 0);  // 1.6 from its line, 1.4 from the other
  const LabelSlot onItsOwn = onLine(slot(30, 3, 4, 1), 1);         // its own line runs through it
  const LabelSlot crossed = slot(-30, 3.2, 4, 1);                  // a plain text a line runs through
  const std::vector<LabelSlot> labels = {nearerTheOther, onItsOwn, crossed};
  const std::vector<Pt> moves = separateLabels(labels, frame, lines);
  EXPECT_EQ(moves[1], (Pt{0, 0}));
  EXPECT_NE(moves[0], (Pt{0, 0}));
  EXPECT_NE(moves[2], (Pt{0, 0}));
  const LabelBox first = shifted(nearerTheOther.box, moves[0]);
  auto distance = [](Pt p, const Seg& l) { return std::fabs(p[1] - l[1]); };  // both lines level and long
  EXPECT_LT(distance(first.c, lines[0]), distance(first.c, lines[1]));
  EXPECT_FALSE(crossedBy(first, lines[1]));
  for (const Seg& l : lines) EXPECT_FALSE(crossedBy(shifted(crossed.box, moves[2]), l));
  // Without the lines none of them covers another: all stay.
  for (const Pt& m : separateLabels(labels, frame)) EXPECT_EQ(m, (Pt{0, 0}));
}

TEST(LabelPass, OnlyWhatIsSeenOfALabelIsKeptClearOfOtherLines) {
  const Frame frame{-100, -100, 200, 200};
  const std::vector<Seg> lines = {{-50, 0, 50, 0}};
  // The room kept for its work-sheet form reaches 1 past what is seen of it.
  auto label = [](double y) {
    LabelSlot s = slot(0, y, 6, 2);
    s.seen = LabelBox{{0, y}, 5, 1, {1, 0}};
    return s;
  };
  struct Row {
    double y;
    bool moves;
  };
  for (const Row& r : {Row{1.5, false}, Row{-1.5, false}, Row{0.5, true}, Row{-0.9, true}}) {
    const std::vector<Pt> moves = separateLabels({label(r.y)}, frame, lines);
    EXPECT_EQ(moves[0] != (Pt{0, 0}), r.moves) << r.y;
    EXPECT_EQ(outsideOf(lines[0], shifted(*label(r.y).seen, moves[0])), lines) << r.y;
  }
}

// A label's place as a reader takes it: nearest its own line, clear of every
// other line and of every other label, inside the frame.
void expectReadRight(const std::vector<LabelSlot>& labels, const std::vector<Pt>& moves,
                     const std::vector<bool>& levelled, const std::vector<Seg>& lines, const Frame& frame) {
  auto distance = [](Pt p, const Seg& s) {
    const double dx = s[2] - s[0], dy = s[3] - s[1];
    const double t = std::clamp(((p[0] - s[0]) * dx + (p[1] - s[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p[0] - s[0] - t * dx, p[1] - s[1] - t * dy);
  };
  std::vector<LabelBox> room, seen;
  for (size_t i = 0; i < labels.size(); ++i) {
    const LabelSlot& l = labels[i];
    room.push_back(shifted(levelled[i] ? l.level->box : l.box, moves[i]));
    seen.push_back(shifted(levelled[i] ? l.level->seen : l.seen.value_or(l.box), moves[i]));
  }
  for (size_t i = 0; i < labels.size(); ++i) {
    EXPECT_TRUE(boxInside(room[i], frame)) << i;
    for (size_t j = i + 1; j < labels.size(); ++j)
      EXPECT_FALSE(boxesOverlap(room[i], room[j])) << i << " " << j;
    for (size_t k = 0; k < lines.size(); ++k) {
      if (labels[i].line == k) continue;
      EXPECT_EQ(outsideOf(lines[k], seen[i]), std::vector<Seg>{lines[k]}) << i << " crossed by " << k;
      if (labels[i].line)
        EXPECT_LT(distance(seen[i].c, lines[*labels[i].line]), distance(seen[i].c, lines[k]))
            << i << " near " << k;
    }
  }
}

LabelSlot dimensionSlot(LabelBox box, LabelBox seen, Pt along, double reach, Pt away, size_t line) {
  LabelSlot s;
  s.box = box, s.seen = seen, s.along = along, s.reach = reach, s.away = away, s.line = line;
  return s;
}

// A head's cut page: at the big end a short lap line runs between a longer
// hole-spacing line and the end's upright width line, and their labels
// crowd each other where they were put. The first placed in drawing order
// takes the only place the lap's label reads right in, so the lap's label
// chooses first.
TEST(LabelPass, AStuckLabelChoosesBeforeTheOnesThatTookItsPlaces) {
  const Frame frame{-7.336, -40.044, 161.384, 74.108};
  const std::vector<Seg> lines = {{0, 20.53, 126.38, 20.53},
                                  {130.17, 9.78, 130.17, -9.78},
                                  {121.38, -14.66, 126.38, -14.66},
                                  {112.34, -22.48, 124.98, -22.48}};
  const Pt level{1, 0}, upright{0, 1};
  const std::vector<LabelSlot> labels = {
      dimensionSlot({{63.19, 23.27}, 25.74, 3.69, level}, {{63.63, 23.27}, 23.41, 3.32, level}, {1, 0}, 63.19,
                    {0, 1}, 0),
      dimensionSlot({{127.44, 0}, 21.93, 3.69, upright}, {{127.44, 0.32}, 19.6, 3.32, upright}, {0, -1}, 9.78,
                    {-1, 0}, 1),
      dimensionSlot({{123.88, -17.51}, 22.74, 3.69, level}, {{124.09, -17.51}, 20.41, 3.32, level}, {1, 0},
                    2.5, {0, -1}, 2),
      dimensionSlot({{118.66, -25.33}, 19.62, 3.69, level}, {{118.99, -25.33}, 17.29, 3.32, level}, {1, 0},
                    6.32, {0, -1}, 3),
      slot(14.44, -30.3, 14.44, 2.57),
      slot(123.18, -30.3, 3.21, 2.57),
  };
  std::vector<bool> levelled;
  const std::vector<Pt> moves = separateLabels(labels, frame, lines, &levelled);
  expectReadRight(labels, moves, levelled, lines, frame);
}

// A tee's development with many stations: a short line carries on the
// branch-length line to the highest cut, and the station numbers fill the
// row over it. Turned as its line, its label finds no place both free and
// nearer its line than the long one's; drawn level above the row it does.
TEST(LabelPass, ATurnedLabelWithNoPlaceAtItsLineStandsLevel) {
  const Frame frame{-31.31, -94.56, 244.95, 134.68};
  const std::vector<Seg> lines = {
      {104.1, 0, 104.1, -50}, {45.9, 0, 45.9, -57.46}, {104.1, -50, 104.1, -57.46}};
  std::vector<LabelSlot> labels;
  for (int k = 0; k <= 24; ++k) {
    const double x = 25 * k / 3.0, y = -62.08 + 3.73 * std::cos(2 * sm::kernel::PI * x / 100);
    LabelSlot number = slot(x, y, 1.36, 3.34);
    number.seen = LabelBox{{x, y}, 1.36, 3.0, {1, 0}};
    labels.push_back(number);
  }
  const Pt upright{0, 1}, level{1, 0};
  LabelSlot cut = dimensionSlot({{108.54, -53.73}, 18.75, 5.77, upright},
                                {{108.54, -53.59}, 15.11, 5.19, upright}, {0, -1}, 3.73, {1, 0}, 2);
  const std::vector<LabelSlot> without = [&] {
    std::vector<LabelSlot> all = labels;
    all.push_back(cut);
    return all;
  }();
  cut.level = LabelForm{{{108.54, -53.73}, 18.75, 5.77, level}, {{108.69, -53.73}, 15.11, 5.19, level}};
  labels.push_back(cut);
  std::vector<bool> levelled;
  const std::vector<Pt> moves = separateLabels(labels, frame, lines, &levelled);
  EXPECT_TRUE(levelled.back());
  expectReadRight(labels, moves, levelled, lines, frame);
  // Without a level form it stays turned, wherever it must.
  separateLabels(without, frame, lines, &levelled);
  EXPECT_FALSE(levelled.back());
}

TEST(LabelPass, AFullFrameLeavesTheLabelWhereItWas) {
  const Frame frame{-5, -2, 10, 4};
  const std::vector<Pt> moves = separateLabels({slot(0, 0, 4, 1.5), slot(0.5, 0, 4, 1.5)}, frame);
  EXPECT_EQ(moves[1], (Pt{0, 0}));
}

// A label that covers no other stays; a crowded one moves exactly when it
// covers a label placed before it, and then to the first of its candidate
// places that is inside the frame and free, asked one by one.
void expectPartedAsPairByPair(const std::vector<LabelSlot>& labels, const Frame& frame,
                              const std::string& name) {
  SCOPED_TRACE(name);
  const std::vector<Pt> moves = separateLabels(labels, frame);
  ASSERT_EQ(moves.size(), labels.size());
  const size_t n = labels.size();
  std::vector<bool> crowded(n, false);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j)
      if (i != j && boxesOverlap(labels[i].box, labels[j].box)) crowded[i] = true;
  std::vector<LabelBox> placed;
  for (size_t i = 0; i < n; ++i)
    if (!crowded[i]) placed.push_back(labels[i].box);
  int moved = 0, stayed = 0;
  for (size_t i = 0; i < n; ++i) {
    const bool still = moves[i] == Pt{0, 0};
    if (!crowded[i]) {
      EXPECT_TRUE(still) << i;
      continue;
    }
    bool covers = false;
    for (const LabelBox& p : placed) covers = covers || boxesOverlap(labels[i].box, p);
    if (!covers) EXPECT_TRUE(still) << i;
    if (covers) {
      Pt first{0, 0};
      for (const Pt& c : candidatePlaces(labels[i])) {
        const LabelBox b = shifted(labels[i].box, c);
        bool free = boxInside(b, frame);
        for (size_t k = 0; free && k < placed.size(); ++k) free = !boxesOverlap(b, placed[k]);
        if (free) {
          first = c;
          break;
        }
      }
      EXPECT_EQ(moves[i], first) << i;
    }
    if (!still) {
      const LabelBox now = shifted(labels[i].box, moves[i]);
      EXPECT_TRUE(boxInside(now, frame)) << i;
      for (const LabelBox& p : placed) EXPECT_FALSE(boxesOverlap(now, p)) << i;
    }
    (still ? stayed : moved) += 1;
    placed.push_back(shifted(labels[i].box, moves[i]));
  }
  EXPECT_GT(moved, 20) << stayed;  // crowded enough to ask something of the pass
  EXPECT_GT(stayed, 20);
}

struct Random {
  unsigned long long seed;
  double operator()(double lo, double hi) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * static_cast<double>(seed >> 11) / 9007199254740992.0;
  }
};

// Hundreds of labels over a wide frame, some sliding along turned lines; a
// box with no usable place (non-finite, or larger than the frame) is among
// them.
std::vector<LabelSlot> turnedLabels() {
  std::vector<LabelSlot> labels;
  Random next{99};
  for (int i = 0; i < 600; ++i) {
    // Some long ones, so a label spans several of whatever cells the pass uses.
    const double hw = i % 7 == 0 ? next(40, 90) : next(2, 12);
    LabelSlot l = slot(next(-200, 200), next(-200, 200), hw, next(0.5, 2), next(0, 180));
    if (i % 3 == 0) {
      const double turn = i % 2 == 0 ? 0 : next(0, 2 * sm::kernel::PI);
      l.along = Pt{std::cos(turn), std::sin(turn)};
      l.reach = next(0, 30);
    }
    labels.push_back(l);
  }
  labels.push_back(slot(0, 0, 3000, 1));       // wider than the frame
  labels.push_back(slot(NAN, 0, 3, 1));        // nowhere
  labels.push_back(slot(100, 100, 1e300, 1));  // far beyond every cell
  return labels;
}

// Upright labels, as most figures write them: reading across or down the
// page, sliding along level or plumb lines either way, named from above or
// below, over a square of the given half side. Some sit on the same spot,
// some exactly a step apart, some on whole units.
std::vector<LabelSlot> uprightLabels(double half) {
  const Pt ways[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  std::vector<LabelSlot> labels;
  Random next{7};
  for (int i = 0; i < 500; ++i) {
    const double hh = i % 4 == 0 ? 1 : next(0.5, 2);
    LabelSlot l = slot(next(-half, half), next(-half, half), next(2, 14), hh);
    // On whole units with whole steps: many places meet a neighbour edge to edge.
    if (i % 4 == 0)
      l.box = {{std::round(l.box.c[0]), std::round(l.box.c[1])}, std::round(l.box.hw), 1, {1, 0}};
    if (i % 5 == 0) l.box.u = {0, 1};
    if (i % 9 == 0 && i > 0) l.box.c = labels[i - 1].box.c;
    if (i % 11 == 0 && i > 0) l.box.c = {labels[i - 1].box.c[0], labels[i - 1].box.c[1] + hh};
    if (i % 3 != 1) {
      l.along = ways[i % 4];
      l.reach = next(0, 20);
      l.away = i % 2 ? Pt{0, -1} : Pt{0, 1};
    }
    labels.push_back(l);
  }
  labels.push_back(slot(1e200, 0, 3, 1));  // a step is tiny beside where it stands
  labels.push_back(slot(0, 0, 3, 1e300));  // steps too long to take
  return labels;
}

TEST(LabelPass, ManyLabelsPartAsTheyWouldCheckedPairByPair) {
  struct Case {
    std::string name;
    std::vector<LabelSlot> labels;
    Frame frame;
  };
  for (const Case& c : {
           Case{"turned, wide frame", turnedLabels(), {-2000, -2000, 4000, 4000}},
           Case{"upright, wide frame", uprightLabels(200), {-2000, -2000, 4000, 4000}},
           // Most find every place taken.
           Case{"upright, full frame", uprightLabels(70), {-80, -80, 160, 160}},
       })
    expectPartedAsPairByPair(c.labels, c.frame, c.name);
}

TEST(LabelPass, PiecesOfALineOutsideABox) {
  const LabelBox box{{0, 0}, 2, 1, {1, 0}};
  EXPECT_EQ(outsideOf({-10, 0, 10, 0}, box), (std::vector<Seg>{{-10, 0, -2, 0}, {2, 0, 10, 0}}));
  EXPECT_EQ(outsideOf({-10, 5, 10, 5}, box), (std::vector<Seg>{{-10, 5, 10, 5}}));
  EXPECT_EQ(outsideOf({0, 0, 10, 0}, box), (std::vector<Seg>{{2, 0, 10, 0}}));
  EXPECT_TRUE(outsideOf({-1, 0, 1, 0}, box).empty());
  const LabelBox turned{{0, 0}, 2, 1, {0, 1}};  // reads downwards: 4 tall, 2 wide
  EXPECT_EQ(outsideOf({0, -10, 0, 10}, turned), (std::vector<Seg>{{0, -10, 0, -2}, {0, 2, 0, 10}}));
}

// The <text> elements of a figure, badge numbers included, in drawing order.
std::vector<std::string> textsOf(const std::string& svg) {
  std::vector<std::string> out;
  const std::regex text("<text [^>]*>[^<]*</text>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it)
    out.push_back(it->str());
  return out;
}

void drawOutline(Dwg& d) { d.poly({{0, 0}, {200, 0}, {200, 100}, {0, 100}}, STY(200).net, true); }

TEST(LabelPass, InAFigureOnlyTheCoveringLabelMovesAndStaysInTheViewBox) {
  auto figure = [](bool crowd) {
    return collectFig([&] {
      Dwg d;
      drawOutline(d);
      d.dim(0, 0, 200, 0, "宽 200", DimOpt{-1, 1});
      d.dim(200, 0, 200, 100, "高 100", DimOpt{-1, 2, true});
      if (crowd) d.txt(100, -7.4, "在这里挡住");
      return d.out();
    });
  };
  const FigureCapture alone = figure(false), crowded = figure(true);
  const auto a = textsOf(alone.svg), c = textsOf(crowded.svg);
  ASSERT_EQ(c.size(), a.size() + 1);
  EXPECT_EQ(c[2], a[2]);  // the side dimension was never covered
  EXPECT_EQ(c[3], a[3]);
  EXPECT_EQ(c[0], a[0]);  // the first of the crowd keeps its place
  EXPECT_EQ(c[1], a[1]);
  EXPECT_NE(c[4].find("在这里挡住"), std::string::npos);
  EXPECT_EQ(c[4].find("y=\"-7.4\""), std::string::npos);  // moved
  // The annotations for the work sheet follow the moved label.
  ASSERT_EQ(crowded.annotations.size(), 3u);
  EXPECT_NE(crowded.annotations[2].y, -7.4);
}

TEST(DimensionLine, StopsShortOfItsTextOnScreenAndInTheRecords) {
  const auto cap = collectFig([&] {
    Dwg d;
    drawOutline(d);
    d.dim(0, 100, 200, 100, "宽 200", DimOpt{0.2});  // the label sits on its line
    return d.out();
  });
  // Two pieces of one mark line, then its two ticks.
  ASSERT_EQ(cap.geo.size(), 5u);
  const auto& left = cap.geo[1].p;
  const auto& right = cap.geo[2].p;
  EXPECT_EQ(cap.geo[1].l, "mark");
  EXPECT_EQ(cap.geo[2].l, "mark");
  EXPECT_DOUBLE_EQ(left[0][0], 0);
  EXPECT_DOUBLE_EQ(right[1][0], 200);
  const double gap = right[0][0] - left[1][0];
  // The text is about 4 characters wide at a font size of 200/27·0.95.
  EXPECT_GT(gap, 3 * 200 / 27.0 * 0.95);
  EXPECT_LT(gap, 6 * 200 / 27.0 * 0.95);
  EXPECT_NEAR((left[1][0] + right[0][0]) / 2, 100, 1e-9);
  EXPECT_NE(cap.svg.find(" M"), std::string::npos);  // one path, two pieces
}

TEST(DimensionLine, ALabelCoveringItsWholeLineLeavesOnlyTheTicks) {
  const auto cap = collectFig([&] {
    Dwg d;
    drawOutline(d);
    d.dim(99, 100, 101, 100, "很长很长的名称 2", DimOpt{0.2});
    return d.out();
  });
  ASSERT_EQ(cap.geo.size(), 3u);  // the outline and two ticks
  EXPECT_EQ(cap.geo[1].p[0][0], 99);
  EXPECT_EQ(cap.geo[2].p[0][0], 101);
  EXPECT_EQ(cap.svg.find("d=\"M99 100 L101 100\""), std::string::npos);
}

}  // namespace
