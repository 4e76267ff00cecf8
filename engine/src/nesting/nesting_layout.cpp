/*
 * Holds the parts on the sheet and in the tray, their ids and poses, and caches derived from each
 * part's entity list. Entity lists are shared through shared_ptr, and the outline cache, the area
 * cache and the kept reach are all keyed by that pointer, so parts sharing one list share one
 * outline and a new list forces a rebuild. Edits go through apply, which checks every value before
 * storing the new transform, so a refused edit leaves the part as it was. warmItems and takeItem
 * only add outlines to cache_; packItems then rebuilds the item list from it.
 */
#include "sheetmetal/nesting/nesting_layout.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

#include "part_segments.hpp"
#include "sheetmetal/nesting/nesting_error.hpp"
#include "sheetmetal/utf8_text.hpp"

namespace sm::nesting {
namespace {

// True for the empty string as well, so an empty id counts as blank.
bool blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

// Throws the same error for a non-number and for a NaN or infinite number.
double finiteNumber(const Json& v) {
  if (!v.is_number()) throw NestingError(TRANSFORM_NOT_FINITE);
  const double d = v.get<double>();
  if (!std::isfinite(d)) throw NestingError(TRANSFORM_NOT_FINITE);
  return d;
}

}  // namespace

NestingLayout::NestingLayout(sheet::Stock s) : stock(s) {}

// A linear search of the sheet parts only; the tray is not searched, and nullptr comes back where
// no sheet part has the id.
NestingPart* NestingLayout::part(const std::string& id) {
  for (auto& p : parts)
    if (p.id == id) return &p;
  return nullptr;
}

const NestingPart* NestingLayout::part(const std::string& id) const {
  return const_cast<NestingLayout*>(this)->part(id);
}

std::vector<sheet::PlacedPart> NestingLayout::placed() const {
  std::vector<sheet::PlacedPart> out;
  out.reserve(parts.size());
  for (const auto& p : parts) out.push_back(placedOf(p));
  return out;
}

// Bounds are measured on the entities placedEntitiesOf gives, not on the stored ones.
sheet::PlacedPart NestingLayout::placedOf(const NestingPart& p) {
  sheet::PlacedPart pp{p.id, placedEntitiesOf(p), {}, p.source};
  pp.bounds = sheet::bounds(pp.entities);
  return pp;
}

sheet::PartLayout NestingLayout::partLayout() const {
  sheet::PartLayout l;
  // Both lambdas capture this, so the PartLayout must not outlive the layout, and each call reads
  // its state at that moment, later edits included.
  l.placed = [this] { return placed(); };
  l.part = [this](const std::string& id) -> std::optional<sheet::PlacedPart> {
    const NestingPart* p = part(id);
    if (!p) return std::nullopt;
    // Gives *p->entities as stored rather than placedEntitiesOf's result, and computes no bounds,
    // unlike placedOf.
    return sheet::PlacedPart{p->id, *p->entities, {}, p->source};
  };
  l.stock = stock;
  return l;
}

// Tries part-1, part-2 and so on, returning the first not among taken, sheet or tray ids; with
// part-1 and part-3 used it gives part-2. The loop ends because the used set is finite.
std::string NestingLayout::freePartId(const std::vector<std::string>& taken) const {
  std::set<std::string> used(taken.begin(), taken.end());
  for (const auto& p : parts) used.insert(p.id);
  for (const auto& p : tray) used.insert(p.id);
  for (size_t n = 1;; ++n) {
    std::string id = "part-" + std::to_string(n);
    if (!used.count(id)) return id;
  }
}

NestingPart& NestingLayout::addEntities(std::vector<sheet::SheetEntity> entities,
                                        std::optional<std::string> id) {
  // A given id must be valid UTF-8, not blank, and unused on both the sheet and the tray; without
  // an id a free one is generated.
  if (id) {
    // A lone surrogate (a JSON escape may carry one) is no text any answer can hold.
    if (!isUtf8(*id)) throw NestingError(PART_ID_NOT_TEXT);
    if (blank(*id) || part(*id) ||
        std::any_of(tray.begin(), tray.end(), [&](const NestingPart& p) { return p.id == *id; }))
      throw NestingError(PART_ID_TAKEN);
  }
  // The result is discarded; the call comes before the part is built, so if it throws nothing is
  // added.
  sheet::bounds(entities);
  NestingPart p;
  p.id = id ? *id : freePartId();
  // Held as a shared const list so copies of the part share it and every cache can key on the
  // pointer.
  p.entities = std::make_shared<const std::vector<sheet::SheetEntity>>(std::move(entities));
  parts.push_back(std::move(p));
  // The reference points into parts, so a later push_back may leave it dangling.
  return parts.back();
}

NestingPart& NestingLayout::apply(const std::string& id, const Json& patch) {
  NestingPart* p = part(id);
  if (!p) throw NestingError(PART_MISSING + id);
  // Starts from the current transform, so keys missing from the patch keep their values; every key
  // is checked before apply stores anything, so one bad key leaves the part unchanged.
  sheet::PartTransform t = p->transform;
  for (const char* key : {"dx", "dy", "angle"}) {
    if (!patch.contains(key)) continue;
    const double v = finiteNumber(patch[key]);
    (std::string(key) == "dx" ? t.dx : std::string(key) == "dy" ? t.dy : t.angle) = v;
  }
  for (const char* key : {"mirrorX", "mirrorY"}) {
    if (!patch.contains(key)) continue;
    // Mirror flags must be JSON booleans; 1 or "true" is refused.
    if (!patch[key].is_boolean()) throw NestingError(MIRROR_NOT_BOOLEAN);
    (std::string(key) == "mirrorX" ? t.mirrorX : t.mirrorY) = patch[key].get<bool>();
  }
  return apply(id, t);
}

NestingPart& NestingLayout::apply(const std::string& id, const sheet::PartTransform& t) {
  NestingPart* p = part(id);
  if (!p) throw NestingError(PART_MISSING + id);
  // Finiteness is checked here as well because this overload can be called directly, without the
  // patch checks.
  for (double v : {t.dx, t.dy, t.angle})
    if (!std::isfinite(v)) throw NestingError(TRANSFORM_NOT_FINITE);
  // The pose is refused where a placed coordinate would be out of range: the
  // entities are measured where they would stand, without placing a copy.
  sheet::placedBounds(*p->entities, t);
  // Stored only once placedBounds has returned, so a pose it throws on is never kept.
  p->transform = t;
  return *p;
}

// Sets the offsets to dx and dy, replacing rather than adding to the current ones; angle and
// mirror flags are kept.
NestingPart& NestingLayout::move(const std::string& id, double dx, double dy) {
  return apply(id, Json{{"dx", dx}, {"dy", dy}});
}

// Sets the angle outright, not relative to the current one.
NestingPart& NestingLayout::rotate(const std::string& id, double angle) {
  return apply(id, Json{{"angle", angle}});
}

// Toggles the flag from its current value; the missing part is reported before a bad axis name.
NestingPart& NestingLayout::mirror(const std::string& id, const std::string& axis) {
  NestingPart* p = part(id);
  if (!p) throw NestingError(PART_MISSING + id);
  if (axis == "x") return apply(id, Json{{"mirrorX", !p->transform.mirrorX}});
  if (axis == "y") return apply(id, Json{{"mirrorY", !p->transform.mirrorY}});
  throw NestingError(MIRROR_AXIS);
}

// Removes every part with this id from both lists; an unknown id does nothing.
void NestingLayout::remove(const std::string& id) {
  auto gone = [&](const NestingPart& p) { return p.id == id; };
  parts.erase(std::remove_if(parts.begin(), parts.end(), gone), parts.end());
  tray.erase(std::remove_if(tray.begin(), tray.end(), gone), tray.end());
}

// null clears the order and an array of non-empty strings replaces it; ids past MAX_CUT_ORDER are
// still checked but dropped, and duplicates or unknown ids are kept as given.
void NestingLayout::setCutOrder(const Json& order) {
  if (order.is_null()) {
    cutOrder.reset();
    return;
  }
  if (!order.is_array()) throw NestingError(CUT_ORDER_IDS);
  std::vector<std::string> ids;
  for (const auto& v : order) {
    if (!v.is_string() || v.get_ref<const std::string&>().empty()) throw NestingError(CUT_ORDER_IDS);
    if (ids.size() < MAX_CUT_ORDER) ids.push_back(v.get<std::string>());
  }
  cutOrder = std::move(ids);
}

}  // namespace sm::nesting

#include "sheetmetal/nesting/outlines.hpp"

namespace sm::nesting {

const std::vector<PackItem>& NestingLayout::packItems() const {
  // warmItems adds outlines to the cache alone: the items follow here.
  bool stale = cache_.size() != parts.size() || items_.size() != cache_.size();
  // Compares entity pointers position by position; any extra cache entry, such as one warmItems
  // added, already made the sizes differ.
  for (size_t i = 0; !stale && i < parts.size(); ++i) stale = cache_[i].entities != parts[i].entities;
  if (!stale) {
    // Ids are copied again even when items are reused, since the cache matches parts by entity
    // list, not by id.
    for (size_t i = 0; i < parts.size(); ++i) items_[i].part = parts[i].id;
    return items_;
  }
  std::vector<CachedItem> fresh;
  fresh.reserve(parts.size());
  for (const auto& p : parts) {
    // The first cache entry with the same entity list is reused, so parts sharing a list build its
    // outline once; entries no part uses are dropped when cache_ is replaced.
    auto hit = std::find_if(cache_.begin(), cache_.end(),
                            [&](const CachedItem& c) { return c.entities == p.entities; });
    if (hit != cache_.end()) {
      fresh.push_back(*hit);
      fresh.back().item.part = p.id;
    } else {
      // Unlike warmItems, this builds an outline for every uncached part, huge ones included.
      fresh.push_back({p.entities, partOutline(p.id, *p.entities)});
    }
  }
  cache_ = std::move(fresh);
  items_.clear();
  // items_ follows the order of parts, so items_[i] belongs to parts[i].
  for (const auto& c : cache_) items_.push_back(c.item);
  return items_;
}

namespace {

// Exact double equality: any change in the pose, however small, makes the area be recomputed.
bool samePose(const sheet::PartTransform& a, const sheet::PartTransform& b) {
  return a.angle == b.angle && a.mirrorX == b.mirrorX && a.mirrorY == b.mirrorY && a.dx == b.dx &&
         a.dy == b.dy;
}

}  // namespace

// False while areas_ is not sized to parts or i is out of range, so the caller recomputes.
bool NestingLayout::areaKept(size_t i) const {
  if (areas_.size() != parts.size() || i >= parts.size()) return false;
  const CachedArea& kept = areas_[i];
  const NestingPart& p = parts[i];
  return kept.entities && kept.entities == p.entities && samePose(kept.pose, p.transform) &&
         kept.stock.width == stock.width && kept.stock.height == stock.height;
}

// compute runs only on a miss; after a resize or a reorder the entry at i is checked against the
// part's own entities, pose and stock, so a stale one is replaced.
double NestingLayout::areaOnSheet(size_t i, const std::function<double()>& compute) const {
  if (areas_.size() != parts.size()) areas_.resize(parts.size());
  if (!areaKept(i)) areas_[i] = {parts[i].entities, parts[i].transform, stock, compute()};
  return areas_[i].area;
}

// Counts each entity's points plus one per entity: three entities of ten points count 33.
bool hugeEntities(const EntityList& entities) {
  size_t points = 0;
  for (const auto& e : *entities) points += e.points.size() + 1;
  return points > HUGE_PART_POINTS;
}

// Builds outlines for at most count uncached, non-huge entity lists and returns how many such
// parts are still left; parts sharing a list count once because its pointer joins known. items_ is
// untouched, and the cache size change makes packItems rebuild it.
size_t NestingLayout::warmItems(size_t count) const {
  std::unordered_set<const void*> known;
  for (const auto& c : cache_) known.insert(c.entities.get());
  size_t made = 0, left = 0;
  for (const auto& p : parts) {
    if (known.count(p.entities.get()) || hugeEntities(p.entities)) continue;
    if (made == count) {
      ++left;
      continue;
    }
    cache_.push_back({p.entities, partOutline(p.id, *p.entities)});
    known.insert(p.entities.get());
    ++made;
  }
  return left;
}

}  // namespace sm::nesting

namespace sm::nesting {

// Each huge part without a cached outline is listed by index, even where several share one entity
// list.
std::vector<size_t> NestingLayout::hugeWithoutOutline() const {
  std::unordered_set<const void*> known;
  for (const auto& c : cache_) known.insert(c.entities.get());
  std::vector<size_t> wanted;
  for (size_t i = 0; i < parts.size(); ++i)
    if (!known.count(parts[i].entities.get()) && hugeEntities(parts[i].entities)) wanted.push_back(i);
  return wanted;
}

// packItems runs first so items[i] matches parts[i], and parts.at throws on a bad index before
// items is read. One reach is kept, keyed by entities, angle and mirror flags; the offsets are not
// in the key, since the kept reach goes to placedBoxOf together with t.
geometry::GridBox NestingLayout::placedBox(size_t i, const sheet::PartTransform& t) const {
  const auto& items = packItems();
  const NestingPart& p = parts.at(i);
  const bool kept = reach_ && reach_->entities == p.entities && reach_->angle == t.angle &&
                    reach_->mirrorX == t.mirrorX && reach_->mirrorY == t.mirrorY;
  if (!kept) {
    const TurnedReach r = turnedReach(items[i].polys, t);
    reach_ = KeptReach{p.entities, t.angle, t.mirrorX, t.mirrorY, r.minX, r.minY, r.maxX, r.maxY, r.empty};
  }
  return placedBoxOf({reach_->minX, reach_->minY, reach_->maxX, reach_->maxY, reach_->empty}, t);
}

// Does nothing where that entity list already has an outline; otherwise the item is stored under
// the part's id, and items_ is left for packItems to rebuild.
void NestingLayout::takeItem(size_t i, PackItem item) const {
  const NestingPart& p = parts.at(i);
  for (const auto& c : cache_)
    if (c.entities == p.entities) return;
  item.part = p.id;
  cache_.push_back({p.entities, std::move(item)});
}

}  // namespace sm::nesting
