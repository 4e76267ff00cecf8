// The drawing builder: one figure's outlines, lines, circles, texts, dimension
// lines and tap zones, turned once into SVG markup. While a capture is open
// (capture.hpp) the same calls record every exported stroke by layer.
// Coordinates are in the user's length unit, y pointing down.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sheetmetal/kernel/common.hpp"

namespace sm::drawing {

// Every refusal of a figure: one complete user-facing sentence.
struct DrawingError : UserError {
  using UserError::UserError;
};

using Pt = sm::kernel::Pt;
using Seg = std::array<double, 4>;  // x1, y1, x2, y2

// Presentation attributes of a stroke; `layer` is the data-lyr tag taken out
// of the markup ("" when the style names none).
struct Style {
  std::string attrs;
  std::string layer;
};
// Splits a data-lyr="…" attribute off an attribute string.
Style styleOf(const std::string& attrs);

struct Styles {
  Style net, thin, bend, axis, seam;
};
Styles STY(double sp);
Style REF(double sp);

// Layer "none": drawn, never recorded.
inline constexpr const char* NO_LAYER = "none";

struct HotZone {
  std::vector<Seg> segs;
  std::vector<Pt> pts;
  std::string t;
  std::vector<std::pair<std::string, std::string>> rows;
};

struct TxtOpt {
  std::optional<int> n;
  std::optional<std::string> tableLabel;
  std::string c = "var(--ink-2)";
  double s2 = 1;
  int w = 600;
  double rot = 0;
  std::string a = "middle";
  double dy = 0;
};

struct DimOpt {
  double side = 1;
  std::optional<int> n;
  bool rot = false;
  std::optional<double> off;
  double s2 = 0.95;
  std::optional<std::string> print;
};

struct ArcOf {  // a true arc of a contour, in display coordinates
  Pt c{};
  double r = 0, a0 = 0, a1 = 0;
  int i0 = 0, i1 = 0;
};

class Dwg {
 public:
  Dwg();  // takes the next drawing id of the current session

  const std::string& id() const { return id_; }
  void recScale(double sx, double sy);
  void hot(std::vector<Seg> segs, std::string t, std::vector<std::pair<std::string, std::string>> rows = {},
           std::vector<Pt> pts = {});
  void poly(const std::vector<Pt>& pts, const Style& st, bool close = false,
            const std::optional<std::string>& lyr = std::nullopt);
  void line(double x1, double y1, double x2, double y2, const Style& st,
            const std::optional<std::string>& lyr = std::nullopt);
  void dot(double x, double y, double r, const std::string& fill);
  void circle(double cx, double cy, double r, const Style& st,
              const std::optional<std::string>& lyr = std::nullopt);
  void contour(const std::vector<Pt>& pts, const std::vector<ArcOf>& arcs, const Style& st, bool close,
               const std::optional<std::string>& lyr = std::nullopt);
  void txt(double x, double y, const std::string& s, const TxtOpt& o = {});
  void dim(double x1, double y1, double x2, double y2, const std::string& label, const DimOpt& o = {});
  double span() const;
  // box: [x, y, width, height] of the view instead of the drawn bounds.
  std::string out(double pad = 0.05, bool grid = true,
                  const std::optional<std::array<double, 4>>& box = std::nullopt);

  // The tap zones drawn so far; `out` hands them to the draw session.
  const std::vector<HotZone>& zones() const { return zones_; }

  struct Text {
    double x, y;
    std::string s;
    TxtOpt o;
  };
  struct Path {
    std::string shape;  // element markup up to its style attributes
    std::string attrs;  // the style's presentation attributes
    std::string layer;  // cut, bend, roll, ctr, mark or none
  };

 private:
  // A dimension's line and where its parts went, so that its label can be
  // moved and the line broken around it once the figure is complete.
  struct DimMark {
    size_t text, path, zone;
    std::optional<size_t> record;
    Seg line;
    Pt away;
    double tk;
  };

  void widen(double x, double y);
  std::string layerOf(const Style& st, const std::optional<std::string>& lyr) const;
  void record(const std::vector<Pt>& pts, bool closed, const std::string& layer);
  void placeLabels(double fs, const std::array<double, 4>& frame);
  void breakDimLines(double fs);

  std::string id_;
  std::vector<Path> paths_;
  std::vector<Text> texts_;
  std::vector<HotZone> zones_;
  std::vector<DimMark> dims_;
  std::array<double, 4> b_{1e12, 1e12, -1e12, -1e12};
  double sx_ = 1, sy_ = 1;
};

// Segments between consecutive points (n points, n - 1 segments).
std::vector<Seg> segsOf(const std::vector<Pt>& pts);
// +1 when the segment's midpoint lies, along its normal (-dy, dx)/L, on the
// far side from (cx, cy); figures multiply side and off by it.
double awayS(double x1, double y1, double x2, double y2, double cx, double cy);

// Markup numbers: three decimals, "-0" written as "0".
std::string n3(double x);
// Text for markup: & < > and the double quote escaped.
std::string esc(const std::string& s);

}  // namespace sm::drawing
