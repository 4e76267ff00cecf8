#include "sheetmetal/nesting/auto_nest.hpp"

#include "placer.hpp"

namespace sm::nesting {

using namespace placer;

namespace {

// Sets of 150 parts or more count material that nearly touches too: a part
// a few mm off its neighbour leaves a sliver no later part can use.
constexpr double LARGE_SET_TOUCH_REACH = 4.0 * 1e4;
constexpr size_t LARGE_SET_PARTS = REPACK_MOST_PARTS;

void park(NestingLayout& layout, const std::vector<std::string>& ids, const Sheet& s) {
  double x = s.width + s.gap, y = 0, columnWidth = 0;
  const auto& items = layout.packItems();
  for (const auto& id : ids) {
    const PackItem* item = nullptr;
    for (const auto& i : items)
      if (i.part == id) item = &i;
    PartTransform t = layout.part(id)->transform;
    t.dx = t.dy = 0;
    // The turned box, so parked parts never lie on one another.
    const GridBox box = geometry::gridBox(placePolys(item->polys, t));
    const double w = (box.maxX - box.minX) / NEST_SCALE, h = (box.maxY - box.minY) / NEST_SCALE;
    if (y > 0 && y + h > s.height) {
      x += columnWidth + s.gap;
      y = 0;
      columnWidth = 0;
    }
    t.dx = x - box.minX / NEST_SCALE;
    t.dy = y - box.minY / NEST_SCALE;
    layout.apply(id, t);
    columnWidth = std::max(columnWidth, w);
    y += h + s.gap;
  }
}

bool finiteNonNegative(double v) { return std::isfinite(v) && v >= 0; }

// Sizes the grid cannot hold are refused before any work, with the sentence
// of a point beyond the range, not midway through a pass.
void requireOnGrid(std::initializer_list<double> sizes) {
  for (const double mm : sizes) gridStep(mm);
}

// A part wholly inside the sheet or wholly off it needs no clipping; only
// one across its edge is cut by it.
double areaInside(const GridPaths& placed, const GridBox& sheetBox, const GridPaths& sheetRect) {
  const GridBox box = geometry::gridBox(placed);
  if (!boxesOverlap(box, sheetBox)) return 0;
  const bool within = box.minX >= sheetBox.minX && box.maxX <= sheetBox.maxX && box.minY >= sheetBox.minY &&
                      box.maxY <= sheetBox.maxY;
  if (within)
    if (const std::optional<double> area = nestedContoursArea(placed))
      return *area / (NEST_SCALE * NEST_SCALE);
  return overlapArea(placed, sheetRect);
}

// The sheet as the area of a part on it is measured against.
struct SheetFrame {
  bool hasSheet;
  GridBox box;
  GridPaths rect;
};

SheetFrame sheetFrame(const sheet::Stock& s) {
  const GridBox box{0, 0, gridStep(s.width), gridStep(s.height)};
  return {s.width > 0 && s.height > 0, box, {{{0, 0}, {box.maxX, 0}, {box.maxX, box.maxY}, {0, box.maxY}}}};
}

double areaOnSheet(const NestingLayout& layout, const std::vector<PackItem>& items, size_t i,
                   const SheetFrame& f) {
  return layout.areaOnSheet(i, [&] {
    const GridPaths placed = placePolys(items[i].polys, layout.parts[i].transform);
    if (!f.hasSheet) return polysArea(placed);
    return areaInside(placed, f.box, f.rect);
  });
}

}  // namespace

double nestingGap(const NestingLayout& layout, const std::optional<double>& gap) {
  const double g = gap.value_or(layout.gap);
  if (!finiteNonNegative(g)) throw NestingError(GAP_INVALID);
  return g;
}

void requireNestableSheet(const NestingLayout& layout, double gap) {
  if (!(layout.stock.width > 0 && layout.stock.height > 0)) throw NestingError(NO_SHEET);
  requireOnGrid({layout.stock.width, layout.stock.height, gap});
}

int autoNestLanes(const NestingLayout& layout, const NestOptions& options) {
  return laneCountOf(options, layout.parts.size() + layout.tray.size());
}

Utilization utilization(const NestingLayout& layout) {
  Utilization u;
  const double w = layout.stock.width, h = layout.stock.height;
  const SheetFrame frame = sheetFrame(layout.stock);
  u.sheet = frame.hasSheet ? w * h : 0;
  u.parts = static_cast<int>(layout.parts.size());
  if (layout.parts.empty()) return u;
  const auto& items = layout.packItems();
  for (size_t i = 0; i < items.size(); ++i) {
    const double inside = areaOnSheet(layout, items, i, frame);
    u.area += inside;
    if (!frame.hasSheet || inside > 1e-6) ++u.onSheet;
  }
  u.ratio = frame.hasSheet ? u.area / u.sheet : 0;
  return u;
}

size_t warmChecks(const NestingLayout& layout, size_t count) {
  const size_t outlinesLeft = layout.warmItems(count);
  if (outlinesLeft > 0) return outlinesLeft + layout.parts.size();
  // The areas need every outline: with a huge part among them, they are made
  // by the first check that asks, as that part's outline is. An outline
  // taken from elsewhere is readied for the first drag step, whatever the
  // count: its reach at the part's pose (one long pass, once).
  const auto huge = std::find_if(layout.parts.begin(), layout.parts.end(),
                                 [](const NestingPart& p) { return hugeEntities(p.entities); });
  if (huge != layout.parts.end()) {
    if (layout.hugeWithoutOutline().empty())
      layout.placedBox(static_cast<size_t>(huge - layout.parts.begin()), huge->transform);
    return 0;
  }
  const auto& items = layout.packItems();
  const SheetFrame frame = sheetFrame(layout.stock);
  size_t made = 0, left = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (layout.areaKept(i)) continue;
    if (made < count) {
      areaOnSheet(layout, items, i, frame);
      ++made;
    } else {
      ++left;
    }
  }
  return left;
}

bool utilizationCostly(const NestingLayout& layout) {
  for (size_t i = 0; i < layout.parts.size(); ++i)
    if (hugeEntities(layout.parts[i].entities) && !layout.areaKept(i)) return true;
  return false;
}

NestResult autoNest(NestingLayout& layout, const NestOptions& options) {
  const double gap = nestingGap(layout, options.gap);
  const std::vector<double> rotations = options.rotations.value_or(std::vector<double>{0, 90, 180, 270});
  if (rotations.empty() ||
      std::any_of(rotations.begin(), rotations.end(), [](double a) { return !std::isfinite(a); }))
    throw NestingError(ROTATIONS_INVALID);
  requireNestableSheet(layout, gap);

  const int laneCount = autoNestLanes(layout, options);
  const std::vector<int> lanes = lanesOf(options, laneCount);

  // A stop leaves everything as it was, the whole-set split included.
  std::optional<NestingLayout> before;
  if (options.progress) before = layout;
  NestResult result;
  result.lane = lanes[0];
  const SplitSetsReport split = splitSetsToStock(layout, {gap, options.rotations});
  result.setsSplit = split.splits;
  result.setRanges = split.ranges;
  result.oversize = split.oversize;
  result.touching = split.touching;
  if (split.shelf && options.margin.value_or(0) == 0) {
    layout.gap = gap;
    result.placed = static_cast<int>(layout.parts.size());
    for (const auto& p : layout.placed()) result.usedHeight = std::max(result.usedHeight, p.bounds->maxY);
    result.utilization = utilization(layout);
    result.rank = {0, result.usedHeight};
    return result;
  }

  const std::vector<PackItem> items = layout.packItems();
  if (items.empty()) throw NestingError(NO_PARTS);
  const double margin = options.margin.value_or(0);
  if (!finiteNonNegative(margin)) throw NestingError(MARGIN_INVALID);
  requireOnGrid({margin});

  const PassPlan plan = passPlanOf(options, items.size(), laneCount);
  Sheet s{layout.stock.width, layout.stock.height, gap, margin, rotations};
  s.anyCurved = std::any_of(items.begin(), items.end(), [](const PackItem& i) { return i.curved; });
  s.cell = cellOf(s, items);
  if (items.size() >= LARGE_SET_PARTS) s.touchReach = LARGE_SET_TOUCH_REACH;
  std::vector<LaneOutcome> outcomes = runLanes(lanes, items, plan, layout, s, options);
  size_t winner = 0;
  for (size_t k = 0; k < outcomes.size(); ++k) {
    if (!outcomes[k].best) {
      layout = std::move(*before);
      NestResult stopped;
      stopped.stopped = true;
      return stopped;
    }
    if (rankOf(*outcomes[k].best) < rankOf(*outcomes[winner].best)) winner = k;
  }
  const std::optional<Run>& best = outcomes[winner].best;
  result.lane = lanes[winner];
  result.rank = rankOf(*best);

  for (const auto& e : best->entries) layout.apply(e.id, e.transform);
  layout.gap = gap;
  park(layout, best->unplaced, s);

  result.placed = static_cast<int>(best->entries.size());
  result.passes = outcomes[winner].passesRun;
  result.unplaced = best->unplaced;
  result.approx = best->approx;
  result.usedHeight = best->usedHeight;
  result.utilization = utilization(layout);
  return result;
}

}  // namespace sm::nesting
