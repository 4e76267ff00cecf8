// The rolled view as data: the faces far to near, then the strokes, in the
// square frame its markup uses. The page paints this on a canvas while a
// figure rolls or turns; thousands of rebuilt paths a frame cost too much.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/drawing/dwg.hpp"
#include "sheetmetal/drawing/solid.hpp"

namespace sm::drawing {

// The two colours of the view, the page's --fig and --mark.
enum class Ink : std::uint8_t { Fig = 0, Mark = 1 };

struct SolidFace {
  std::vector<Pt> pts;
  double opacity = 1;  // of the fill; every face strokes alike
};

struct SolidStroke {
  std::vector<Pt> pts;
  Ink ink = Ink::Fig;
  double width = 1, opacity = 1;
  bool closed = false;
};

struct SolidPicture {
  std::array<double, 4> frame{};  // x, y, side, side
  double faceWidth = 0;           // the faces' shared stroke width
  std::vector<SolidFace> faces;
  std::vector<SolidStroke> strokes;
};

inline constexpr double FACE_STROKE_OPACITY = 0.35;

SolidPicture solidPicture(const Rows3& rows, const SolidOpt& o, const View& v);
std::string solidSvg(const SolidPicture& p);

// While one is alive, solid() keeps its picture here and writes no markup.
class SolidPictureScope {
 public:
  SolidPictureScope();
  ~SolidPictureScope();
  SolidPictureScope(const SolidPictureScope&) = delete;
  SolidPictureScope& operator=(const SolidPictureScope&) = delete;
  std::optional<SolidPicture>& picture() { return picture_; }

 private:
  std::optional<SolidPicture> picture_;
  SolidPictureScope* saved_;
};

}  // namespace sm::drawing
