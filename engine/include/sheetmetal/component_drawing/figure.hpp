// One figure request: the page's run (from a small memo of recent runs), one
// of its figures drawn flat, the tap zones of every drawing made and, when
// asked, the capture of what was drawn.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sheetmetal/catalogue/catalogue.hpp"
#include "sheetmetal/catalogue/output.hpp"
#include "sheetmetal/drawing/capture.hpp"

namespace sm::drawing {

// Above this roll fraction a figure with a rolled view shows that view.
inline constexpr double FLAT_TAU = 0.001;

struct FigureRequest {
  const sm::catalogue::PageSpec* page = nullptr;
  sm::catalogue::Request rq;
  int which = 1;  // 1: fig, 2: fig2
  double tau = 0;
  double yaw = -0.62, el = 0.30;  // view of the rolled figure
  long gid = 1;  // the page's next drawing id
  bool capture = false;
};

struct FigureAnswer {
  std::string kind, name, svg;
  std::vector<std::pair<std::string, std::vector<HotZone>>> zones;
  long nextGid = 1;
  std::optional<FigureCapture> capture;
};

// Throws the user-facing sentence when the run fails, the output has no such
// figure, or the figure is not drawn yet.
FigureAnswer drawFigure(const FigureRequest& req);

// The run of a request, from the memo when the same request ran lately.
std::shared_ptr<const sm::catalogue::ComponentOutput> memoRun(const sm::catalogue::PageSpec& page,
                                                              const sm::catalogue::Request& rq);

// Kinds whose figure rolls up into a three-dimensional view above FLAT_TAU.
bool hasRolledView(const std::string& kind);

}  // namespace sm::drawing
