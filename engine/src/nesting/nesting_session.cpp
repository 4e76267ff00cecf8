#include "sheetmetal/nesting/nesting_session.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "sheetmetal/nesting/part_json.hpp"
#include "sheetmetal/sheet/geometry_json.hpp"

namespace sm::nesting {
namespace {

using sheet::GeometryError;

// JSON text has no minus zero: the page's own text of a snapshot writes it as 0.
void zeroWithoutSign(Json& v) {
  if (v.is_number_float()) {
    if (v.get<double>() == 0) v = 0.0;
  } else if (v.is_structured()) {
    for (Json& item : v) zeroWithoutSign(item);
  }
}

Json partsJson(const std::vector<NestingPart>& parts) {
  Json out = Json::array();
  for (const auto& p : parts) out.push_back(partJson(p));
  return out;
}

std::vector<NestingPart> partsOf(const Json& list) {
  std::vector<NestingPart> out;
  if (!list.is_array()) return out;
  for (const Json& j : list) out.push_back(partFromJson(j));
  return out;
}

bool leavesSheet(const sheet::Bounds& b, const sheet::Stock& s) {
  return b.minX < -SWEEP_SLACK || b.minY < -SWEEP_SLACK || b.maxX > s.width + SWEEP_SLACK ||
         b.maxY > s.height + SWEEP_SLACK;
}

// Moves the sheet parts that `goes` picks to the end of the tray, in sheet order.
template <typename Pred>
int moveToTray(NestingLayout& layout, Pred goes) {
  std::vector<NestingPart> stay;
  int moved = 0;
  for (size_t i = 0; i < layout.parts.size(); ++i) {
    if (goes(i)) {
      layout.tray.push_back(std::move(layout.parts[i]));
      ++moved;
    } else {
      stay.push_back(std::move(layout.parts[i]));
    }
  }
  layout.parts = std::move(stay);
  return moved;
}

}  // namespace

LayoutContent contentOf(const NestingLayout& l) {
  return {l.parts, l.tray, l.componentInstances, l.stock, l.machine, l.commonEdge, l.gap, l.cutOrder};
}

void putContent(NestingLayout& l, LayoutContent c) {
  l.parts = std::move(c.parts);
  l.tray = std::move(c.tray);
  l.componentInstances = std::move(c.componentInstances);
  l.stock = c.stock;
  l.machine = std::move(c.machine);
  l.commonEdge = c.commonEdge;
  l.gap = c.gap;
  l.cutOrder = std::move(c.cutOrder);
}

SessionFlags flagsFromJson(const Json& j) {
  SessionFlags f;
  if (!j.is_object()) return f;
  for (const Json& tag : j.value("sourceTags", Json::array()))
    if (tag.is_string() && std::find(f.sourceTags.begin(), f.sourceTags.end(), tag) == f.sourceTags.end())
      f.sourceTags.push_back(tag.get<std::string>());
  f.projectImported = j.value("projectImported", Json()) == true;
  f.autoRan = j.value("autoRan", Json()) == true;
  return f;
}

Json flagsJson(const SessionFlags& f) {
  return Json{{"sourceTags", f.sourceTags}, {"projectImported", f.projectImported}, {"autoRan", f.autoRan}};
}

std::string snapshotText(const NestingLayout& l, const SessionFlags& flags) {
  Json s{{"parts", partsJson(l.parts)},
         {"tray", partsJson(l.tray)},
         {"componentInstances", l.componentInstances},
         {"stock", {{"width", l.stock.width}, {"height", l.stock.height}}},
         {"machine", l.machine},
         {"commonEdge", l.commonEdge},
         {"gap", l.gap},
         {"cutOrder", l.cutOrder ? Json(*l.cutOrder) : Json()}};
  s.update(flagsJson(flags));
  zeroWithoutSign(s);
  return s.dump();
}

void restoreSnapshot(NestingLayout& layout, SessionFlags& flags, const std::string& text) {
  LayoutContent c;
  SessionFlags f;
  try {
    const Json s = Json::parse(text);
    c.parts = partsOf(s.at("parts"));
    c.tray = partsOf(s.value("tray", Json::array()));
    for (const Json& i : s.value("componentInstances", Json::array())) c.componentInstances.push_back(i);
    const Json stock = s.value("stock", Json::object());
    c.stock = {stock.value("width", 0.0), stock.value("height", 0.0)};
    c.gap = s.value("gap", Json(0)).is_number() ? s["gap"].get<double>() : 0;
    c.machine = s.value("machine", Json());
    c.commonEdge = s.value("commonEdge", Json()) == true;
    const Json order = s.value("cutOrder", Json());
    if (order.is_array()) c.cutOrder = order.get<std::vector<std::string>>();
    f = flagsFromJson(s);
  } catch (const Json::exception&) {
    throw GeometryError(SNAPSHOT_INVALID);
  }
  putContent(layout, std::move(c));
  flags = std::move(f);
}

NestingSession::NestingSession(NestingLayout& l, SessionFlags f) : layout(l), flags(std::move(f)) {}

std::string NestingSession::snapshot() const { return snapshotText(layout, flags); }

void NestingSession::restore(const std::string& text) { restoreSnapshot(layout, flags, text); }

void NestingSession::pushHistory(std::string text) {
  history.push_back(std::move(text));
  while (history.size() > MAX_UNDO_STEPS) history.pop_front();
}

bool NestingSession::transact(const std::function<void()>& change) {
  const std::string before = snapshot();
  LayoutContent saved = contentOf(layout);
  const SessionFlags savedFlags = flags;
  std::string after;
  try {
    change();
    after = snapshot();
  } catch (...) {
    putContent(layout, std::move(saved));
    flags = savedFlags;
    throw;
  }
  if (after == before) return false;
  pushHistory(before);
  return true;
}

bool NestingSession::undo() {
  lastChanged_ = false;
  if (history.empty()) return false;
  restore(history.back());
  history.pop_back();
  lastChanged_ = true;
  return true;
}

int NestingSession::sweepOutside() {
  const sheet::Stock s = layout.stock;
  if (!(s.width > 0 && s.height > 0)) return 0;
  const auto placed = layout.placed();
  return moveToTray(layout, [&](size_t i) { return placed[i].bounds && leavesSheet(*placed[i].bounds, s); });
}

NestResult NestingSession::autoNestIntoTray(const NestOptions& options) {
  LayoutContent start = contentOf(layout);
  try {
    for (auto& p : layout.tray) layout.parts.push_back(std::move(p));
    layout.tray.clear();
    NestOptions withProgress = options;
    if (!withProgress.progress) withProgress.progress = progress;
    NestResult r = autoNest(layout, withProgress);
    if (r.stopped) {
      putContent(layout, std::move(start));
      return r;
    }
    const std::set<std::string> unplaced(r.unplaced.begin(), r.unplaced.end());
    moveToTray(layout, [&](size_t i) { return unplaced.count(layout.parts[i].id) > 0; });
    r.placed = static_cast<int>(layout.parts.size());
    r.utilization = utilization(layout);
    return r;
  } catch (...) {
    // Only what nesting touches comes back here; the transaction restores the rest.
    start.machine = layout.machine;
    start.commonEdge = layout.commonEdge;
    start.cutOrder = layout.cutOrder;
    putContent(layout, std::move(start));
    throw;
  }
}

}  // namespace sm::nesting
