/*
 * Holds process-wide state for figure drawing: the capture that builders record geometry into, an
 * optional screen cut, and the draw session that hands out group ids. collectFig and the two scope
 * types swap this state in and restore it afterwards, so nested captures and scopes unwind in
 * reverse order of entry.
 */
#include "sheetmetal/drawing/capture.hpp"

#include <cmath>
#include <stdexcept>

namespace sm::drawing {
namespace {

CaptureState g_capture;
std::optional<ScreenCut> g_screenCut;
DrawSession g_defaultSession;
DrawSession* g_session = &g_defaultSession;

bool finite(const sm::kernel::DrawingRecord& r) {
  for (const auto& p : r.p)
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return false;
  if (r.circ)
    for (double v : *r.circ)
      if (!std::isfinite(v)) return false;
  if (r.arcs)
    for (const auto& a : *r.arcs)
      if (!std::isfinite(a.c[0]) || !std::isfinite(a.c[1]) || !std::isfinite(a.r) || !std::isfinite(a.a0) ||
          !std::isfinite(a.a1))
        return false;
  return true;
}

}  // namespace

CaptureState& captureState() { return g_capture; }

FigureCapture collectFig(const std::function<std::string()>& fn, bool grid) {
  // The outer capture is set aside so a nested collectFig records only its own figure, and it is
  // restored on both the normal and the exception path.
  CaptureState saved = std::move(g_capture);
  g_capture = CaptureState{};
  g_capture.open = true;
  g_capture.noGrid = !grid;
  FigureCapture cap;
  try {
    cap.svg = fn();
  } catch (...) {
    g_capture = std::move(saved);
    throw;
  }
  cap.geo = std::move(g_capture.geo);
  cap.dims = std::move(g_capture.dims);
  cap.annotations = std::move(g_capture.annotations);
  g_capture = std::move(saved);
  // Checked after the outer state is restored, so this throw leaves the outer capture intact.
  for (const auto& r : cap.geo)
    if (!finite(r)) throw DrawingError(NON_FINITE_ERROR);
  return cap;
}

const std::optional<ScreenCut>& screenCut() { return g_screenCut; }

ScreenCutScope::ScreenCutScope(std::optional<ScreenCut> cut) : saved_(std::move(g_screenCut)) {
  g_screenCut = std::move(cut);
}
ScreenCutScope::~ScreenCutScope() { g_screenCut = std::move(saved_); }

DrawSession& drawSession() { return *g_session; }

// Ids inside the scope start at firstGid. The previous session pointer is restored on destruction,
// so scopes must end in reverse order of creation.
SessionScope::SessionScope(long firstGid) : saved_(g_session) {
  mine_.nextGid = firstGid;
  g_session = &mine_;
}
SessionScope::~SessionScope() { g_session = saved_; }

}  // namespace sm::drawing
