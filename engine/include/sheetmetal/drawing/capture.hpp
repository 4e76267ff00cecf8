// What a figure call shares with its builders: the drawing-id counter and the
// tap zones of one request, the open capture, and the manufacturing CUT
// overlay. The engine keeps no page state: a request starts a session with the
// page's next drawing id and hands back the next one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sheetmetal/drawing/dwg.hpp"
#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::drawing {

struct DimEntry {
  int n = 0;
  std::string label;
};

struct Annotation {
  double x = 0, y = 0, height = 0;
  std::string text, anchor;
  double angle = 0;
};

struct FigureCapture {
  std::string svg;
  sm::kernel::Records geo;
  std::vector<DimEntry> dims;
  std::vector<Annotation> annotations;
};

// The open capture; `open` is false between captures.
struct CaptureState {
  bool open = false;
  bool noGrid = false;
  sm::kernel::Records geo;
  std::vector<DimEntry> dims;
  std::vector<Annotation> annotations;
};
CaptureState& captureState();

// Runs fn with a fresh capture open and returns what it recorded. The outer
// capture is restored whatever happens; fn's failure is passed on. A capture
// holding a non-finite coordinate is refused.
FigureCapture collectFig(const std::function<std::string()>& fn, bool grid = false);

inline constexpr const char* NON_FINITE_ERROR = "计算结果含有非有限数值";

// Millimetre geometry whose CUT entities replace a figure's own cut strokes.
struct ScreenCut {
  std::vector<sm::sheet::SheetEntity> entities;
  double scale = 1;  // user unit to millimetres
};
const std::optional<ScreenCut>& screenCut();

// Sets the overlay for one figure call and puts the previous one back.
class ScreenCutScope {
 public:
  explicit ScreenCutScope(std::optional<ScreenCut> cut);
  ~ScreenCutScope();
  ScreenCutScope(const ScreenCutScope&) = delete;
  ScreenCutScope& operator=(const ScreenCutScope&) = delete;

 private:
  std::optional<ScreenCut> saved_;
};

// Drawing ids and tap zones of one request; drawings made outside any session
// count from 1 in a default one.
struct DrawSession {
  long nextGid = 1;
  std::vector<std::pair<std::string, std::vector<HotZone>>> zones;  // drawing order
};
DrawSession& drawSession();

class SessionScope {
 public:
  explicit SessionScope(long firstGid);
  ~SessionScope();
  SessionScope(const SessionScope&) = delete;
  SessionScope& operator=(const SessionScope&) = delete;
  DrawSession& session() { return mine_; }

 private:
  DrawSession mine_;
  DrawSession* saved_;
};

}  // namespace sm::drawing
