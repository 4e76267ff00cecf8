// Cutting whole-set strips into runs of pages that fit the sheet width,
// rows planned across sets, and the shelf layout when the sheet holds
// nothing else. A page wider than the sheet becomes a part of its own, so
// no page ever leaves the layout.

#include <algorithm>
#include <cmath>
#include <map>

#include "sheetmetal/merge_sort.hpp"
#include "sheetmetal/nesting/editing.hpp"
#include "sheetmetal/nesting/whole_set_strips.hpp"
#include "sheetmetal/sheet/mm_tolerances.hpp"

namespace sm::nesting {
namespace {

// The one rotation layShelf gives every segment. shelfAllowed accepts a caller's rotation list
// only if it holds exactly this value.
constexpr double SHELF_ANGLE = 270;  // pages then run along the sheet's x

// A strip part whose label and geometry both parsed. stripPart guarantees it has one more page
// line than it has pages.
struct StripPart {
  size_t index;  // in layout.parts at grouping time
  PageRangeLabel range;
  PageLines lines;
};

// An inclusive run of pages, numbered by the label's own page numbers and not from zero.
struct Segment {
  int first = 0, last = 0;
};

// One set's strip parts joined into a single run of page lines, plus the segments planned for it.
struct Group {
  std::vector<StripPart> parts;  // by first page
  PageLines lines;               // joined; line 0 lies below page `firstPage`
  int firstPage = 0, lastPage = 0;
  std::vector<Segment> plan;
  double width(int a, int b) const { return pagesWidth(lines, a - firstPage + 1, b - firstPage + 1); }
};

// Rejects a part with no label, with no range in its label, with a first page below 1, or with a
// reversed range. It also rejects geometry whose line count is not pages + 1. For example, pages 3
// to 5 need 4 lines: one frame edge, two seams and the other edge.
std::optional<StripPart> stripPart(const NestingPart& p, size_t index) {
  if (!p.label) return std::nullopt;
  const auto range = pageRangeOf(*p.label);
  if (!range || range->first < 1 || range->last < range->first) return std::nullopt;
  auto lines = pageLinesOf(*p.entities);
  if (!lines || static_cast<int>(lines->lines.size()) != range->last - range->first + 2) return std::nullopt;
  return StripPart{index, *range, std::move(*lines)};
}

// Compares point by point, with COINCIDENT_MM slack on each axis; lines with different point
// counts never match.
bool sameLine(const PageLine& a, const PageLine& b) {
  if (a.points.size() != b.points.size()) return false;
  for (size_t i = 0; i < a.points.size(); ++i)
    if (std::fabs(a.points[i].x - b.points[i].x) > sheet::COINCIDENT_MM ||
        std::fabs(a.points[i].y - b.points[i].y) > sheet::COINCIDENT_MM)
      return false;
  return true;
}

// Needs at least one part, sorted by first page. Each later part drops its first line because it
// repeats the previous part's last line. For example, pages 1–2 (3 lines) and 3–5 (4 lines) join
// into 6 lines for pages 1–5. The direction comes from the first part.
Group groupOf(std::vector<StripPart> parts) {
  Group g;
  g.lines = parts.front().lines;
  g.firstPage = parts.front().range.first;
  g.lastPage = parts.back().range.last;
  for (size_t i = 1; i < parts.size(); ++i)
    g.lines.lines.insert(g.lines.lines.end(), parts[i].lines.lines.begin() + 1, parts[i].lines.lines.end());
  g.parts = std::move(parts);
  return g;
}

// Segments of one set join only when they continue each other page for page
// and line for line; anything else would make geometry no strip had.
bool joinable(const std::vector<StripPart>& parts) {
  for (size_t i = 1; i < parts.size(); ++i) {
    const StripPart &a = parts[i - 1], &b = parts[i];
    // Pages must follow on, for example 2 then 3; both parts must run the same way; and the seam
    // they share must coincide.
    if (b.range.first != a.range.last + 1 || a.lines.direction != b.lines.direction ||
        !sameLine(a.lines.lines.back(), b.lines.lines.front()))
      return false;
  }
  return true;
}

// Parts are collected per set in order of first appearance. Each set is sorted by first page; the
// sort is stable, so equal first pages keep layout order. A joinable set becomes one group;
// otherwise each of its parts becomes a group of its own. Non-strip parts are left out entirely.
std::vector<Group> groups(const NestingLayout& layout) {
  std::vector<std::string> order;
  std::map<std::string, std::vector<StripPart>> bySet;
  std::vector<Group> out;
  for (size_t i = 0; i < layout.parts.size(); ++i) {
    auto sp = stripPart(layout.parts[i], i);
    if (!sp) continue;
    const Json& src = layout.parts[i].source;
    const Json id = src.is_object() ? src.value("componentInstanceId", Json()) : Json();
    // A part without a set groups alone: its pages cannot be joined to anyone's.
    const std::string key = id.is_string() && !id.get<std::string>().empty() ? "set:" + id.get<std::string>()
                                                                             : "part:" + std::to_string(i);
    // The separate order list makes sets follow the layout rather than the map's key order.
    if (!bySet.count(key)) order.push_back(key);
    bySet[key].push_back(std::move(*sp));
  }
  for (const auto& key : order) {
    auto& parts = bySet[key];
    stableMergeSort(parts,
                    [](const StripPart& a, const StripPart& b) { return a.range.first < b.range.first; });
    if (joinable(parts)) {
      out.push_back(groupOf(std::move(parts)));
      continue;
    }
    for (auto& p : parts) out.push_back(groupOf({std::move(p)}));
  }
  // Groups return to the layout order of their first parts, so planning fills rows in the order
  // the layout lists them.
  stableMergeSort(
      out, [](const Group& a, const Group& b) { return a.parts.front().index < b.parts.front().index; });
  return out;
}

// W is the sheet width and G the gap. used is the width already taken in the current row; it is
// shared across every group planned, so a set continues the row the previous set left.
struct Planner {
  double W, G;
  double used = 0;
  SplitSetsReport& report;

  // Grows a segment from page f while the current row still holds it. When adding page k would
  // overflow, it closes f..k-1 and restarts at k. Trace with W=100, G=0 and three pages 40 wide:
  // pages 1–2 measure 80, which fits; 1–3 measure 120, so close(1,2) sets used=80. Page 3 alone
  // then overflows the row, so used resets and close(3,3) leaves used=40.
  void plan(Group& g, const std::string& label) {
    int f = g.firstPage;
    for (int k = g.firstPage; k <= g.lastPage; ++k) {
      if (k > f && used + g.width(f, k) > W + sheet::FIT_SLACK_MM) {
        close(g, f, k - 1);
        f = k;
      }
      if (k == f) {
        const double w = g.width(k, k);
        // A page wider than the sheet never enters a segment with others and leaves used
        // unchanged.
        if (w > W + sheet::FIT_SLACK_MM) {
          report.oversize.push_back({label, k, w});
          g.plan.push_back({k, k});  // its own part: the page stays, nesting parks it
          f = k + 1;
          continue;
        }
        // A new segment that cannot fit what is left of the row starts a new row.
        if (used + w > W + sheet::FIT_SLACK_MM) used = 0;
      }
      if (k == g.lastPage) close(g, f, k);
    }
    // Sets the touching flag when there is no gap and the group yields more than one segment.
    if (G == 0 && g.plan.size() > 1) report.touching = true;
  }

  // Adds the gap after every segment, so the next segment in the same row is measured after it.
  void close(Group& g, int a, int b) {
    g.plan.push_back({a, b});
    used += g.width(a, b) + G;
  }
};

// True when the plan reproduces the existing parts one for one; such groups are left exactly as
// they are.
bool planEqualsParts(const Group& g) {
  if (g.plan.size() != g.parts.size()) return false;
  for (size_t i = 0; i < g.plan.size(); ++i)
    if (g.plan[i].first != g.parts[i].range.first || g.plan[i].last != g.parts[i].range.last) return false;
  return true;
}

// Entities off the CUT layer (bend lines, marks) go with the page their box centre lies in.
size_t segmentOfMark(const Group& g, const sheet::SheetEntity& e) {
  const sheet::Bounds b = sheet::bounds({e});
  const double y = (b.minY + b.maxY) / 2;
  for (size_t s = 0; s < g.plan.size(); ++s) {
    // Index last - firstPage + 1 is the line above the segment's last page.
    const PageLine& top = g.lines.lines[g.plan[s].last - g.firstPage + 1];
    const double edge = g.lines.direction > 0 ? top.maxY : top.minY;
    if (g.lines.direction * (y - edge) <= 0) return s;
  }
  return g.plan.size() - 1;
}

// CUT geometry is rebuilt from the page lines. Every non-CUT entity of every part in the group is
// then given to exactly one segment. Label, material, thickness and source come from the group's
// first part, whose label stripPart guaranteed.
std::vector<NestingPart> segmentParts(const NestingLayout& layout, const Group& g, int segmentCount) {
  const NestingPart& first = layout.parts[g.parts.front().index];
  std::vector<NestingPart> out;
  for (size_t s = 0; s < g.plan.size(); ++s) {
    NestingPart p;
    const Segment& seg = g.plan[s];
    auto entities = pagesGeometry(g.lines, seg.first - g.firstPage + 1, seg.last - g.firstPage + 1);
    for (const auto& sp : g.parts)
      for (const auto& e : *layout.parts[sp.index].entities)
        if (e.layer != "CUT" && segmentOfMark(g, e) == s) entities.push_back(e);
    sheet::bounds(entities);
    p.entities = std::make_shared<const std::vector<sheet::SheetEntity>>(std::move(entities));
    p.label = relabelled(*first.label, g.parts.front().range, seg.first, seg.last);
    p.material = first.material;
    p.thickness = first.thickness;
    if (first.source.is_object()) {
      p.source = first.source;
      // pieceOrdinal counts from 1 in plan order.
      p.source["pieceOrdinal"] = static_cast<int>(s) + 1;
      p.source["requiredPieceCount"] = segmentCount;
    }
    out.push_back(std::move(p));
  }
  return out;
}

// Updates every component instance whose id matches. It does nothing when the source has no id.
void setRequiredCount(NestingLayout& layout, const Json& source, int count) {
  if (!source.is_object() || !source.contains("componentInstanceId")) return;
  for (auto& inst : layout.componentInstances)
    if (inst.is_object() && inst.value("componentInstanceId", Json()) == source["componentInstanceId"])
      inst["requiredPieceCount"] = count;
}

// Replaces every group whose plan differs from its parts; answers the ids
// of the planned segments in plan order.
std::vector<std::string> replaceGroups(NestingLayout& layout, std::vector<Group>& gs,
                                       SplitSetsReport& report) {
  std::vector<std::vector<NestingPart>> made(gs.size());
  std::vector<std::string> planned;
  // gone marks the layout indices of parts replaced by segments.
  std::vector<bool> gone(layout.parts.size(), false);
  std::map<size_t, size_t> firstOf;  // part index -> group whose segments take its place
  for (size_t i = 0; i < gs.size(); ++i) {
    if (planEqualsParts(gs[i])) continue;
    for (const auto& sp : gs[i].parts) gone[sp.index] = true;
    firstOf[gs[i].parts.front().index] = i;
  }
  // New ids are taken after the old parts are gone, so ids free up for the segments.
  NestingLayout scratch = layout;
  // scratch is the layout without the replaced parts and serves only to draw new ids.
  scratch.parts.clear();
  for (size_t i = 0; i < layout.parts.size(); ++i)
    if (!gone[i]) scratch.parts.push_back(layout.parts[i]);
  std::vector<std::string> taken;
  for (size_t i = 0; i < gs.size(); ++i) {
    if (planEqualsParts(gs[i])) continue;
    made[i] = segmentParts(layout, gs[i], static_cast<int>(gs[i].plan.size()));
    for (auto& p : made[i]) {
      // Ids already handed out in this call are passed along, so two segments are not given the
      // same id.
      p.id = scratch.freePartId(taken);
      taken.push_back(p.id);
    }
    // Reads the first part's source before layout.parts is rebuilt below.
    setRequiredCount(layout, layout.parts[gs[i].parts.front().index].source,
                     static_cast<int>(gs[i].plan.size()));
    // splits counts replaced groups; ranges counts the segments they became.
    ++report.splits;
    report.ranges += static_cast<int>(gs[i].plan.size());
  }
  // Lists planned ids group by group, using segment ids for replaced groups and existing ids for
  // untouched ones.
  for (size_t i = 0; i < gs.size(); ++i) {
    if (!made[i].empty())
      for (const auto& p : made[i]) planned.push_back(p.id);
    else
      for (const auto& sp : gs[i].parts) planned.push_back(layout.parts[sp.index].id);
  }
  std::vector<NestingPart> next;
  // A group's segments take the slot of its first part; its other parts vanish, and all remaining
  // parts keep their order.
  for (size_t i = 0; i < layout.parts.size(); ++i) {
    if (auto it = firstOf.find(i); it != firstOf.end())
      next.insert(next.end(), made[it->second].begin(), made[it->second].end());
    if (!gone[i]) next.push_back(std::move(layout.parts[i]));
  }
  layout.parts = std::move(next);
  return planned;
}

// No rotation list means any rotation is allowed.
bool shelfAllowed(const std::optional<std::vector<double>>& rotations) {
  if (!rotations) return true;
  return std::any_of(rotations->begin(), rotations->end(), [](double a) { return a == SHELF_ANGLE; });
}

// Lays the segments in rows turned by 270°; false leaves the layout as it was.
bool layShelf(NestingLayout& layout, const std::vector<std::string>& planned, double G) {
  const double W = layout.stock.width, H = layout.stock.height;
  struct Spot {
    std::string id;
    sheet::PartTransform t;
  };
  std::vector<Spot> spots;
  double x = 0, y = 0, rowHeight = 0;
  for (const auto& id : planned) {
    const sheet::Bounds b = sheet::bounds(*layout.part(id)->entities);
    // Turning by 270° swaps the axes, so the part's y-extent is its width along the sheet.
    const double w = b.maxY - b.minY, h = b.maxX - b.minX;
    // Zero-size or over-wide parts end the shelf; no transform has been applied yet.
    if (!(w > 0) || !(h > 0) || w > W + sheet::FIT_SLACK_MM) return false;
    // Only a part after the first in a row can wrap. For example, with W=100 and G=5, widths 60
    // then 50 put the second at x=65, and 65+50=115 sends it to a new row.
    if (x > 0 && x + w > W + sheet::FIT_SLACK_MM) {
      y += rowHeight + G;
      x = 0;
      rowHeight = 0;
    }
    // The offsets use b.minY and b.maxX because the turn carries the part's y-extent onto the
    // sheet's x and its x-extent onto y.
    spots.push_back({id, {SHELF_ANGLE, false, false, x - b.minY, y + b.maxX}});
    x += w + G;
    rowHeight = std::max(rowHeight, h);
  }
  // A non-positive H puts no bound on height. Transforms are applied only after every part has
  // fitted.
  if (H > 0 && y + rowHeight > H + sheet::FIT_SLACK_MM) return false;
  for (const auto& s : spots) layout.apply(s.id, s.t);
  return true;
}

}  // namespace

// Returns an empty report for a non-finite or non-positive width. A negative or non-finite gap
// counts as 0.
SplitSetsReport splitSetsToStock(NestingLayout& layout, const SplitSetsOptions& options) {
  SplitSetsReport report;
  const double W = layout.stock.width;
  if (!(std::isfinite(W) && W > 0)) return report;
  const double gap = options.gap.value_or(layout.gap);
  const double G = std::isfinite(gap) && gap > 0 ? gap : 0;

  std::vector<Group> gs = groups(layout);
  if (gs.empty()) return report;
  // One planner serves all groups, so rows carry over from set to set.
  Planner planner{W, G, 0, report};
  for (auto& g : gs) planner.plan(g, *layout.parts[g.parts.front().index].label);
  const std::vector<std::string> planned = replaceGroups(layout, gs, report);

  // The shelf is laid only when every part in the layout is a planned strip piece.
  if (planned.size() == layout.parts.size() && shelfAllowed(options.rotations))
    report.shelf = layShelf(layout, planned, G);
  return report;
}

}  // namespace sm::nesting
