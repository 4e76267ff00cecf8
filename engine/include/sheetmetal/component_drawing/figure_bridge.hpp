// A page's figure joined with its manufacturing geometry: the true cutting
// outline laid over the flat figure, and the flat figure captured as
// millimetre geometry for the work sheet.
#pragma once

#include <optional>

#include "sheetmetal/catalogue/catalogue.hpp"
#include "sheetmetal/component_drawing/drawing_adapter.hpp"
#include "sheetmetal/component_drawing/figure.hpp"

namespace sm::drawing {

// Drawing coordinates beyond this (user unit) are no drawing worth printing.
inline constexpr double HUGE_V = 1e6;

// Manual selection: the elbow profile without bends, else the cut geometry.
std::optional<sm::sheet::SheetGeometry> directFigureGeometry(const sm::catalogue::ComponentOutput& out,
                                                             double scale);
// Automatic selection with the page's cut-only flag.
std::optional<sm::sheet::SheetGeometry> autoSourceGeometry(const sm::catalogue::PageSpec& page,
                                                           const sm::catalogue::ComponentOutput& out,
                                                           double scale);

// The figure at tau; flat (tau <= FLAT_TAU) and not captured, with the
// output's manufacturing CUT outline drawn in place of its own cut strokes.
FigureAnswer renderFigure(const FigureRequest& req);

struct FigureGeometry {
  FigureCapture capture;
  sm::sheet::SheetGeometry geometry;  // millimetres, y up
};
// The flat figure captured and composed, or none when the page, its run, its
// figure or its geometry is unusable.
std::optional<FigureGeometry> figGeo(const sm::catalogue::PageSpec* page, const sm::catalogue::Request& rq,
                                     long gid = 1);

}  // namespace sm::drawing
