// JSON form of drawing records, figures and the parts of a component output
// the adapter reads.
#pragma once

#include <nlohmann/json.hpp>

#include "sheetmetal/component_drawing/drawing_adapter.hpp"

namespace sm::sheet {

// [{l, c, p: [[x, y]...], circ?, arcs?}]; a coordinate that is not a number reads as NaN.
sm::kernel::Records recordsArg(const nlohmann::json& j);
Figure figureArg(const nlohmann::json& j);  // {geo, annotations?}
// err, cutGeo, nestingGeo and profile of a run's answer.
sm::catalogue::ComponentOutput outputArg(const nlohmann::json& j);
sm::kernel::PageOutline flatArg(const nlohmann::json& j);  // {cuts, bends}
nlohmann::json recordsJson(const sm::kernel::Records& records);

}  // namespace sm::sheet
