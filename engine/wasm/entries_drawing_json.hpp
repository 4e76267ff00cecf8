// JSON form of the drawing builder's results, shared by the drawing entries.
#pragma once

#include "entries.hpp"
#include "sheetmetal/component_drawing/figure.hpp"
#include "sheetmetal/drawing/capture.hpp"

namespace sm::api {

// Zones by drawing id; a segment or point holding a non-finite number is left out.
Json zonesJson(const std::vector<std::pair<std::string, std::vector<sm::drawing::HotZone>>>& zones);
// The same zones written as JSON text onto out, byte-equal to zonesJson's dump.
// With segNumbers, each zone's segments go there instead, four numbers a
// segment, and the zone carries segsAt: [first segment, count].
void appendZonesJson(std::string& out,
                     const std::vector<std::pair<std::string, std::vector<sm::drawing::HotZone>>>& zones,
                     std::vector<double>* segNumbers = nullptr);
// {svg, geo, dims: [{n, label}], annotations}; refused when not finite.
Json captureJson(const sm::drawing::FigureCapture& cap);
// The page's next drawing id `gid`: a whole number from 1 on.
long gidArg(const Json& args);
// The figure request {request, which, tau, view, gid, capture} as the figure entries read it.
sm::drawing::FigureRequest figureRequestArg(const Json& args);

}  // namespace sm::api
