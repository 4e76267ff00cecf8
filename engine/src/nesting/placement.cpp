// A part placed at its lowest, snuggest place among the parts placed before.
#include "placer.hpp"

namespace sm::nesting::placer {

// A part takes the snuggest of the few places that pass the exact tests
// within a quarter of its height above the lowest and, where parts keep a
// spacing, a quarter of its width beside it: the lowest place alone leaves
// slivers that one a little higher or further along closes. Angles compare
// the same way: a place counts as lower by its contact length.
constexpr double SETTLE_RISE = 0.25;  // of the part's height, and width
constexpr int SETTLE_PLACES = 6;
constexpr double CONTACT_WORTH = 1.0;  // height per length of contact

// The placer's overlap test: the exact test, skipped where the outlines
// plainly keep apart or plainly cross. A strict crossing blocks even where
// the shared area is below the checks' tolerance, so the placer errs apart. `first` is asked first (the entry
// that blocked last). Counts into `work` what it looked at: a box per entry,
// the vertices of both outlines per neighbour tested, an area per touching one.
bool overlapsAny(const GridPaths& polys, const GridBox& box, const std::vector<Entry>& entries, size_t skip,
                 double& work, size_t* first) {
  const double ownVertices = vertexCount(polys);
  double boxes = 0, vertices = 0, areas = 0;
  auto blocks = [&](size_t i) {
    const Entry& e = entries[i];
    ++boxes;
    if (i == skip || !boxesOverlap(box, e.netBox)) return false;
    vertices += ownVertices + vertexCount(e.net);
    switch (contactOf(polys, box, e.net, e.netBox)) {
      case Contact::Apart:
        return false;
      case Contact::Crossing:
        return true;
      case Contact::Unknown:
        break;
    }
    ++areas;
    return polysOverlap(polys, box, e.net, e.netBox);
  };
  const auto blocked = [&] {
    if (first && *first < entries.size() && blocks(*first)) return true;
    for (size_t i = 0; i < entries.size(); ++i)
      if ((!first || i != *first) && blocks(i)) {
        if (first) *first = i;
        return true;
      }
    return false;
  }();
  work += EXACT_WORK_PER_BOX * boxes + EXACT_WORK_PER_VERTEX * vertices + EXACT_WORK_PER_AREA * areas;
  return blocked;
}

// The height an angle choice compares: of the gap box's bottom or top, or of
// the area centre; for a pose, over its gap box's bottom.
ClipperLib::cInt heightOf(const Entry& e, AngleChoice choice) {
  switch (choice) {
    case AngleChoice::LowestTop:
      return e.gapBox.maxY;
    case AngleChoice::LowestMiddle:
      return e.gapBox.minY + e.middle;
    case AngleChoice::LowestBottom:
      break;
  }
  return e.gapBox.minY;
}

ClipperLib::cInt heightOf(const Pose& p, AngleChoice choice) {
  switch (choice) {
    case AngleChoice::LowestTop:
      return p.gapBox.maxY - p.gapBox.minY;
    case AngleChoice::LowestMiddle:
      return p.middle;
    case AngleChoice::LowestBottom:
      break;
  }
  return 0;
}

// Far inside the range where a double holds a grid coordinate to well under
// half a unit, so a turned point plus a whole shift rounds to exactly that.
constexpr ClipperLib::cInt SHIFT_EXACT_LIMIT = 1'000'000'000'000;

bool withinShiftLimit(const GridBox& b, const GridPoint& t) {
  const auto small = [](ClipperLib::cInt v) { return v > -SHIFT_EXACT_LIMIT && v < SHIFT_EXACT_LIMIT; };
  return small(b.minX + t.X) && small(b.maxX + t.X) && small(b.minY + t.Y) && small(b.maxY + t.Y) &&
         small(b.minX) && small(b.maxX) && small(b.minY) && small(b.maxY);
}

// `own` placed at `placed`: where the pose lies on whole grid units and the
// shift is a whole number of them, the outline at the origin shifted (the
// same points placePolys gives, without turning and rounding each again).
GridPaths placedOutline(const GridPaths& own, const std::optional<GridPaths>& atOrigin, const Pose& pose,
                        const PartTransform& placed, const GridPoint& t) {
  const bool samePose = placed.angle == pose.origin.angle && placed.mirrorX == pose.origin.mirrorX &&
                        placed.mirrorY == pose.origin.mirrorY;
  const bool wholeShift = static_cast<double>(t.X) / NEST_SCALE == placed.dx &&
                          static_cast<double>(t.Y) / NEST_SCALE == placed.dy;
  if (atOrigin && samePose && wholeShift && withinShiftLimit(pose.gapBox, t))
    return shiftPolys(*atOrigin, t.X, t.Y);
  return placePolys(own, placed);
}

// The entry for the moving part placed so, if the exact tests allow it there.
std::optional<Entry> entryPlaced(const Moving& mv, const Pose& pose, const PartTransform& placed,
                                 const Band& band, const std::vector<Entry>& entries, double& work) {
  const GridPoint t{gridStep(placed.dx), gridStep(placed.dy)};
  Entry e;
  e.gap = placedOutline(mv.ownGap, pose.gapAtOrigin, pose, placed, t);
  e.gapBox = geometry::gridBox(e.gap);
  work += PLACE_WORK_PER_VERTEX * vertexCount(e.gap);
  if (!band.holds(e.gapBox) || overlapsAny(e.gap, e.gapBox, entries, entries.size(), work))
    return std::nullopt;
  e.id = mv.item->part;
  e.item = mv.item;
  e.net = placedOutline(mv.item->polys, pose.netAtOrigin, pose, placed, t);
  e.netBox = geometry::gridBox(e.net);
  e.coarseNet = shiftPolys(pose.coarseNet, t.X, t.Y);
  e.coarseBox = geometry::gridBox(e.coarseNet);
  e.coarseOffset = {e.coarseBox.minX - e.gapBox.minX, e.coarseBox.minY - e.gapBox.minY};
  e.coarseNetShape = pose.coarseNetShape;
  e.transform = placed;
  e.middle = pose.middle;
  return e;
}

// The same with its coarse outline's corner at `corner`.
std::optional<Entry> entryAt(const Moving& mv, double angle, const Pose& pose, const GridPoint& corner,
                             const Band& band, const std::vector<Entry>& entries, double& work) {
  const GridPoint t{corner.X - pose.coarseCorner.X, corner.Y - pose.coarseCorner.Y};
  return entryPlaced(mv, pose, {angle, mv.mirrorX, mv.mirrorY, t.X / NEST_SCALE, t.Y / NEST_SCALE}, band,
                     entries, work);
}

ClipperLib::cInt settleRise(const Pose& p) {
  return static_cast<ClipperLib::cInt>(SETTLE_RISE * static_cast<double>(p.coarseHeight));
}

// How far beside the lowest place others are weighed. A place across the
// sheet may leave a gap just one part wide. Parts kept apart by a spacing
// have coarse, grown no-fit polygons, and where two of them nearly meet the
// union shows no room there at all, so places stay beside the lowest. Parts
// that touch have their own outlines' no-fit polygons, and such a gap shows
// as a slit between two of them: any place counts.
ClipperLib::cInt settleShift(const Pose& p, double spacing) {
  if (spacing == 0) return std::numeric_limits<ClipperLib::cInt>::max();
  return static_cast<ClipperLib::cInt>(SETTLE_RISE * static_cast<double>(p.gapBox.maxX - p.gapBox.minX));
}

// The height a choice compares, less what the place's contact is worth.
double snugHeight(const Entry& e, AngleChoice choice) {
  return static_cast<double>(heightOf(e, choice)) - CONTACT_WORTH * e.contact;
}

// Among the places that pass the exact tests within `rise` above the lowest
// one and `reachX` beside it, the snuggest: the lowest once its contact with
// the placed parts and the sheet's edges is counted. A few places at most
// are weighed, so it stays cheap.
struct Settling {
  const Pose& pose;
  const Band& band;
  const std::vector<Entry>& entries;
  double& work;
  AngleChoice choice;
  ClipperLib::cInt rise, reachX;
  std::optional<Entry> best{};
  GridPoint lowest{}, bestAt{};
  ClipperLib::cInt usedTop = 0;  // of the entries
  bool weighed = false;          // whether best's contact is known
  int offered = 0;

  // Whether no place from `at` on is weighed any more.
  bool past(const GridPoint& at) const { return at.Y > lowest.Y + rise || offered >= SETTLE_PLACES; }
  bool near(const GridPoint& at) const { return !best || std::llabs(at.X - lowest.X) <= reachX; }

  // Whether the search may stop here.
  bool offer(Entry e, const GridPoint& at) {
    ++offered;
    if (!best) {
      best = std::move(e);
      lowest = bestAt = at;
      for (const Entry& p : entries) usedTop = std::max(usedTop, p.netBox.maxY);
      return rise == 0 || offered >= SETTLE_PLACES;
    }
    // Never a place that makes the used part of the sheet longer than the best does.
    if (std::max(usedTop, e.netBox.maxY) > std::max(usedTop, best->netBox.maxY))
      return offered >= SETTLE_PLACES;
    weigh();
    e.contact = contactAt(at) / pose.touchReach;
    if (snugHeight(e, choice) < snugHeight(*best, choice)) {
      best = std::move(e);
      bestAt = at;
    }
    return offered >= SETTLE_PLACES;
  }

  // The lowest place alone is weighed too, so that angles compare alike.
  Entry take() {
    if (rise > 0) weigh();
    return std::move(*best);
  }

  void weigh() {
    if (!weighed) best->contact = contactAt(bestAt) / pose.touchReach;
    weighed = true;
  }

  double contactAt(const GridPoint& at) {
    const GridPaths grown = shiftPolys(pose.reach, at.X - pose.coarseCorner.X, at.Y - pose.coarseCorner.Y);
    const GridBox box = geometry::gridBox(grown);
    std::vector<const GridPaths*> around;
    work += vertexCount(grown);
    for (const Entry& p : entries)
      if (boxesOverlap(box, p.coarseBox)) {
        around.push_back(&p.coarseNet);
        work += vertexCount(p.coarseNet);
      }
    const GridBox inside{static_cast<ClipperLib::cInt>(std::ceil(band.minX)),
                         static_cast<ClipperLib::cInt>(std::ceil(band.minY)),
                         static_cast<ClipperLib::cInt>(std::floor(band.maxX)),
                         static_cast<ClipperLib::cInt>(std::floor(band.maxY))};
    return contactArea(grown, around, inside);
  }
};

// Where the pose's coarse outline's corner may go with the part inside the
// band: the frame candidates and no-fit polygons are read in. None where
// the part is wider or taller than the sheet.
std::optional<GridBox> cornerBandOf(const Pose& pose, const Band& band, const Sheet& s) {
  const GridBox& g0 = pose.gapBox;
  if ((g0.maxX - g0.minX) / NEST_SCALE > s.width - 2 * s.margin + 1e-6 ||
      (g0.maxY - g0.minY) / NEST_SCALE > s.height - 2 * s.margin + 1e-6)
    return std::nullopt;
  const GridPoint c = pose.coarseCorner;
  const GridBox corners{static_cast<ClipperLib::cInt>(std::ceil(band.minX - g0.minX)) + c.X,
                        static_cast<ClipperLib::cInt>(std::ceil(band.minY - g0.minY)) + c.Y,
                        static_cast<ClipperLib::cInt>(std::floor(band.maxX - g0.maxX)) + c.X,
                        static_cast<ClipperLib::cInt>(std::floor(band.maxY - g0.maxY)) + c.Y};
  if (corners.minX > corners.maxX || corners.minY > corners.maxY) return std::nullopt;
  return corners;
}

// The snuggest of the few lowest candidates that pass the exact test at this
// angle, if any; the lowest one alone where the angle is chosen by the lowest
// top, so passes differ in kind and the search keeps the better. The search
// starts where this shape last found a place and ends where a place could no
// longer beat `rival` (the best of the angles tried before).
std::optional<Entry> placeAtAngle(const Moving& mv, double angle, Run& run, const Sheet& s,
                                  PlacementMemo& memo, const Entry* rival, AngleChoice choice) {
  const Pose& pose = memo.pose(mv, angle);
  const GridBox& g0 = pose.gapBox;
  const Band band = bandOf(s, *mv.item);
  const std::optional<GridBox> corners = cornerBandOf(pose, band, s);
  if (!corners) return std::nullopt;
  const GridBox& cornerBand = *corners;
  const GridPoint c = pose.coarseCorner;
  // Later searches of the same shape start where it last went.
  ClipperLib::cInt& floor =
      memo.floors
          .try_emplace({pose.coarseGapShape.id, pose.coarseGapShape.turns, cornerBand.minX, cornerBand.minY,
                        cornerBand.maxX, cornerBand.maxY},
                       cornerBand.minY)
          .first->second;
  // Where the inner box finds no room, the shape finds none either.
  if (pose.inner) floor = std::max(floor, memo.innerFloor(*pose.inner, run.entries) - pose.inner->corner.Y);
  if (floor > cornerBand.maxY) return std::nullopt;
  // A corner higher than this puts the part's bottom (or top) above the
  // rival's; a grid unit of slack covers the rounding of the placed outline.
  ClipperLib::cInt last = cornerBand.maxY;
  // A place a little higher may still win by its contact.
  const ClipperLib::cInt rise = choice == AngleChoice::LowestTop ? 0 : settleRise(pose);
  if (rival) {
    const ClipperLib::cInt y = heightOf(*rival, choice) - (heightOf(pose, choice) + g0.minY);
    last = std::min(last, y + c.Y + 2 + rise);
  }
  Settling settle{
      pose, band, run.entries, memo.work, choice, rise, settleShift(pose, spacingOf(s, *mv.item))};
  // Windows of fixed heights moving up the sheet from the shape's floor.
  // Within a window the region is exact; a window's top line belongs to the
  // next one, so each candidate is looked at in one window only.
  const ClipperLib::cInt height = windowHeightOf(pose.coarseHeight, s);
  for (ClipperLib::cInt k = floorDiv(std::max(floor, cornerBand.minY), height);; ++k) {
    const ClipperLib::cInt lo = std::max({floor, cornerBand.minY, k * height});
    const ClipperLib::cInt hi = std::min((k + 1) * height, cornerBand.maxY);
    const bool top = hi == cornerBand.maxY;
    // Everything below lo was tried and refused; more parts only refuse more.
    if (lo > last) {
      floor = lo;
      return std::nullopt;
    }
    if (memo.windowClosed(pose.solid, run.entries,
                          {cornerBand.minX, lo, cornerBand.maxX, top ? hi : hi - 1})) {
      if (top) break;
      continue;
    }
    const ForbiddenRegion& region = memo.region(pose, run.entries, lo, hi);
    // The lowest, then leftmost free point is a corner of the free space, so
    // its corners are the only candidates needed.
    for (const Candidate& candidate : freeCandidates({cornerBand.minX, lo, cornerBand.maxX, hi}, region)) {
      if (!top && candidate.at.Y >= hi) break;
      if (settle.best && settle.past(candidate.at)) return settle.take();
      if (candidate.at.Y > last) {
        if (settle.best) return settle.take();
        floor = candidate.at.Y;
        return std::nullopt;
      }
      if (!settle.near(candidate.at)) continue;
      if (!mayBeFree(candidate, region)) continue;
      if (std::optional<Entry> e = entryAt(mv, angle, pose, candidate.at, band, run.entries, memo.work)) {
        if (!settle.best) floor = candidate.at.Y;
        if (settle.offer(std::move(*e), candidate.at)) return settle.take();
      }
    }
    if (settle.best || top) break;
  }
  if (settle.best) return settle.take();
  floor = cornerBand.maxY + 1;
  return std::nullopt;
}

// Lower bottom (or top, or area centre) less the contact's worth, then further left.
bool placedBetter(const Entry& e, const Entry& best, AngleChoice choice) {
  const double a = snugHeight(e, choice), b = snugHeight(best, choice);
  return a < b || (a == b && e.gapBox.minX < best.gapBox.minX);
}

// The best of the part's places at `angles` by `choice`.
std::optional<Entry> bestPlace(const Moving& mv, const std::vector<double>& angles, Run& run, const Sheet& s,
                               PlacementMemo& memo, AngleChoice choice) {
  std::optional<Entry> best;
  for (double angle : angles) {
    std::optional<Entry> e = placeAtAngle(mv, angle, run, s, memo, best ? &*best : nullptr, choice);
    if (e && (!best || placedBetter(*e, *best, choice))) best = std::move(e);
  }
  return best;
}

// The part as it moves, mirrored as the layout has it.
Moving movingOf(const PackItem* item, const NestingLayout& layout, PlacementMemo& memo) {
  const PartTransform& current = layout.part(item->part)->transform;
  return Moving{item, memo.ownGap(item), current.mirrorX, current.mirrorY};
}

}  // namespace sm::nesting::placer
