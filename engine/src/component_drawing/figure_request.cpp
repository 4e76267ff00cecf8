/*
 * Runs catalogue pages through a small most-recent-first cache and draws their figures. memoRun
 * keeps up to MEMO_RUNS outputs in the shared g_memo deque, keyed by page, unit, machining and
 * every value. drawFigure checks the request, takes the run from memoRun, picks figure 1 or 2 and
 * returns a rolled view, a captured drawing or a plain SVG, with zones and the next gid read from
 * the session opened for req.gid.
 */
#include <algorithm>
#include <deque>
#include <set>
#include <stdexcept>

#include "sheetmetal/component_drawing/figure.hpp"

namespace sm::drawing {
namespace {

namespace cat = sm::catalogue;

// A redraw or a roll animation repeats the same request; a few runs suffice.
constexpr size_t MEMO_RUNS = 8;

struct MemoEntry {
  std::string key;
  std::shared_ptr<const cat::ComponentOutput> out;
};
std::deque<MemoEntry> g_memo;

std::string memoKey(const cat::PageSpec& page, const cat::Request& rq) {
  // Fields are joined with separator bytes so that neighbouring texts do not run together.
  std::string key = page.k + '\x1f' + std::to_string(rq.unit) + '\x1f' + rq.machining;
  for (const auto& [id, text] : rq.vals) key += '\x1f' + id + '\x1e' + text;
  return key;
}

}  // namespace

std::shared_ptr<const cat::ComponentOutput> memoRun(const cat::PageSpec& page, const cat::Request& rq) {
  const std::string key = memoKey(page, rq);
  for (auto it = g_memo.begin(); it != g_memo.end(); ++it) {
    if (it->key != key) continue;
    // A hit moves to the front, so eviction from the back drops the least recently used run.
    MemoEntry hit = std::move(*it);
    g_memo.erase(it);
    g_memo.push_front(std::move(hit));
    return g_memo.front().out;
  }
  // If runPage throws, nothing is cached. Callers share the output pointer, so an evicted run
  // lives on while they hold it.
  auto out = std::make_shared<const cat::ComponentOutput>(cat::runPage(page, rq));
  g_memo.push_front({key, out});
  if (g_memo.size() > MEMO_RUNS) g_memo.pop_back();
  return out;
}

bool hasRolledView(const std::string& kind) {
  static const std::set<std::string> rolled = {
      "reducer", "cone",  "bands",   "cap", "gore",     "goreCut",  "valve1",   "valve1Fl",
      "earBelt", "elbow", "stadium", "tri", "teePiece", "sqPieces", "elbowSet", "box"};
  return rolled.count(kind) > 0;
}

FigureAnswer drawFigure(const FigureRequest& req) {
  if (!req.page) throw DrawingError("缺少构件编号 k");
  if (req.which != 1 && req.which != 2) throw DrawingError("图号只能是 1 或 2");
  const auto out = memoRun(*req.page, req.rq);
  if (out->err) throw DrawingError(out->err->first + "：" + out->err->second);
  const std::string& kind = req.which == 1 ? out->fig : out->fig2;
  const auto& draw = req.which == 1 ? out->draw : out->draw2;
  if (kind.empty())
    throw DrawingError("“" + req.page->name + "”没有" + (req.which == 1 ? "展开图" : "第二张图"));
  // Rolled only for an uncaptured figure 1 past FLAT_TAU whose kind has a rolled view; tau is
  // capped at 1 when drawing.
  const bool rolled = !req.capture && req.which == 1 && req.tau > FLAT_TAU && hasRolledView(kind);
  if (rolled && !out->roll)
    throw DrawingError("“" + req.page->name + "”的立体卷圆视图还不能显示，请看平面展开图");
  // draw must exist even when the rolled view is used.
  if (!draw) throw DrawingError("“" + req.page->name + "”的展开图还不能画");

  FigureAnswer a;
  a.kind = kind;
  a.name = req.which == 1 ? out->figName : out->fig2Name;
  SessionScope session(req.gid);
  if (rolled) {
    a.svg = out->roll(std::min(req.tau, 1.0), req.yaw, req.el);
  } else if (req.capture) {
    a.capture = collectFig(draw, false);
    a.svg = a.capture->svg;
  } else {
    a.svg = draw();
  }
  a.zones = std::move(session.session().zones);
  a.nextGid = session.session().nextGid;
  return a;
}

}  // namespace sm::drawing
