// A change whose geometry crosses as numbers restores as its text does.
#include "sheetmetal/nesting/change_numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "entries.hpp"
#include "nest_fixtures.hpp"

namespace sm::nesting {
namespace {

using test::circle;
using test::line;
using test::polyline;
using test::rect;

// Wraps entities in a shared, const list. The tests compare these pointers to tell whether
// geometry is shared or kept.
EntityList listOf(std::vector<sheet::SheetEntity> entities) {
  return std::make_shared<const std::vector<sheet::SheetEntity>>(std::move(entities));
}

NestingPart partOf(std::string id, EntityList entities, double dx = 0) {
  NestingPart p;
  p.id = std::move(id);
  p.entities = std::move(entities);
  p.transform.dx = dx;
  // The source name holds quotes and non-ASCII text, so it must survive the text's escaping.
  p.source = Json{{"kind", "dxf"}, {"name", "外 \"图\""}};
  return p;
}

// Entities whose numbers the text cannot carry as they are.
std::vector<sheet::SheetEntity> awkwardEntities() {
  sheet::SheetEntity arc;
  arc.type = "ARC";
  arc.layer = "切割 \"A\"";
  // Negative zero, infinity, 0.1 + 0.2, the smallest subnormal and the largest double below 360.
  // JSON has no NaN or infinity, and negative zero and these other values must come back exactly.
  arc.x = -0.0;
  arc.y = INFINITY;
  arc.r = 0.1 + 0.2;
  arc.a0 = 5e-324;
  arc.a1 = 359.99999999999994;
  arc.clockwise = true;
  arc.points = {{-0.0, 1e21}, {NAN, -INFINITY}};
  auto bulged = polyline({{0, 0}, {10, 0}, {10, 10}});
  bulged.bulges = {0.5, NAN, -0.0};
  auto openLine = line(1, 2, 3, 4, "BEND");
  openLine.clockwise = true;  // not an arc: the text drops it
  openLine.closed = true;     // not a polyline either
  auto noBulges = polyline({{1, 1}, {2, 2}}, false);
  // A polyline with an empty bulge list, beside one whose bulges include NaN and negative zero.
  noBulges.bulges.clear();
  return {arc, bulged, openLine, circle(5, 5, 2.5), noBulges};
}

bool sameNumber(double a, double b) {
  // NaN counts as equal to NaN, and 0.0 differs from −0.0 by sign bit, which == alone would not
  // tell apart.
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// Compares entity lists field by field, using sameNumber for every number, so NaN and signed zeros
// are checked exactly.
void expectSameEntities(const std::vector<sheet::SheetEntity>& a, const std::vector<sheet::SheetEntity>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    const auto &x = a[i], &y = b[i];
    EXPECT_EQ(x.type, y.type);
    EXPECT_EQ(x.layer, y.layer);
    EXPECT_EQ(x.clockwise, y.clockwise) << i;
    EXPECT_EQ(x.closed, y.closed) << i;
    for (auto [u, v] : {std::pair{x.x, y.x}, {x.y, y.y}, {x.r, y.r}, {x.a0, y.a0}, {x.a1, y.a1}})
      EXPECT_TRUE(sameNumber(u, v)) << i << ": " << u << " vs " << v;
    ASSERT_EQ(x.points.size(), y.points.size());
    for (size_t k = 0; k < x.points.size(); ++k)
      EXPECT_TRUE(sameNumber(x.points[k].x, y.points[k].x) && sameNumber(x.points[k].y, y.points[k].y)) << i;
    ASSERT_EQ(x.bulges.size(), y.bulges.size());
    for (size_t k = 0; k < x.bulges.size(); ++k) EXPECT_TRUE(sameNumber(x.bulges[k], y.bulges[k])) << i;
  }
}

// before is the page's layout and worker is a changed copy of it. step records before's content,
// so the change covers what worker altered.
struct Fixture {
  NestingLayout before, worker;
  SessionFlags flags{{"t1", "外"}, false, true};
  UndoStep step;
  EntityList awkward = listOf(awkwardEntities());

  Fixture() : before(sheet::Stock{1500, 3000}) {
    before.parts = {partOf("a", listOf({rect(0, 0, 40, 20)})), partOf("b", listOf({rect(0, 0, 30, 30)}))};
    worker = before;
    step = UndoStep{contentOf(before), {}};
    // A negative-zero move that changes only the transform, not the entities.
    worker.parts[1].transform.dx = -0.0;  // moved: geometry stays
    worker.parts[1].transform.dy = 12.5;
    worker.parts.push_back(partOf("new", awkward, 100));
    worker.tray.push_back(partOf("copy", awkward));  // the same list: written once
    worker.gap = 3;
    worker.cutOrder = std::vector<std::string>{"new", "a"};
  }

  // Copies the doubles' bytes as they lie in memory, the form restoreChangeNumbers reads.
  std::string bytesOf(const ChangeNumbers& c) const {
    std::string out(c.numbers.size() * sizeof(double), '\0');
    std::memcpy(out.data(), c.numbers.data(), out.size());
    return out;
  }
};

TEST(ChangeNumbers, RestoresAsTheChangeTextAndKeepsTheGeometryThePageHas) {
  Fixture f;
  NestingLayout byText = f.before, byNumbers = f.before;
  SessionFlags textFlags, numberFlags;
  restoreSnapshot(byText, textFlags, changeText(f.worker, f.flags, f.step));
  const ChangeNumbers change = changeNumbers(f.worker, f.flags, f.step);
  // The head carries no entities, so geometry travels only in the numbers.
  EXPECT_EQ(change.head.find("entities"), std::string::npos);
  const std::string numbers = f.bytesOf(change);
  // The count passed is the number of doubles, not the number of bytes.
  restoreChangeNumbers(byNumbers, numberFlags, change.head,
                       reinterpret_cast<const unsigned char*>(numbers.data()), change.numbers.size());

  EXPECT_EQ(snapshotText(byNumbers, numberFlags), snapshotText(byText, textFlags));
  ASSERT_EQ(byNumbers.parts.size(), 3u);
  ASSERT_EQ(byNumbers.tray.size(), 1u);
  expectSameEntities(*byNumbers.parts[2].entities, *byText.parts[2].entities);
  expectSameEntities(*byNumbers.tray[0].entities, *byText.tray[0].entities);
  // A part whose geometry the change left alone keeps the page's own list pointer.
  EXPECT_EQ(byNumbers.parts[0].entities, f.before.parts[0].entities) << "the page's own geometry is kept";
  EXPECT_EQ(byNumbers.tray[0].entities, byNumbers.parts[2].entities) << "a shared list stays shared";
  // one list of five entities: its count, 5 × 10 fields, 2 × 10 point numbers, 3 bulges
  EXPECT_EQ(change.numbers.size(), 1u + 50u + 20u + 3u);
}

// Anything that does not add up is refused and leaves the layout as it was.
TEST(ChangeNumbers, RefusesWhatDoesNotAddUpAndChangesNothing) {
  Fixture f;
  const ChangeNumbers change = changeNumbers(f.worker, f.flags, f.step);
  const std::string numbers = f.bytesOf(change);
  // Returns the numbers with the double at index at replaced by v.
  const auto withNumber = [&](size_t at, double v) {
    std::string n = numbers;
    std::memcpy(n.data() + at * sizeof(double), &v, sizeof v);
    return n;
  };
  const auto headWith = [&](const std::function<void(Json&)>& edit) {
    Json h = Json::parse(change.head);
    edit(h);
    return h.dump();
  };
  struct Case {
    const char* what;
    std::string head, numbers;
  };
  const Case cases[] = {
      {"a number short", change.head, numbers.substr(0, numbers.size() - 8)},
      {"a list cut short", change.head, numbers + std::string(withNumber(0, 1).substr(0, 8))},
      {"entity count not whole", change.head, withNumber(0, 4.5)},
      {"entity count negative", change.head, withNumber(0, -1)},
      {"entity count huge", change.head, withNumber(0, 1e300)},
      {"type past the names", change.head, withNumber(1, 1e6)},
      {"flags unknown", change.head, withNumber(3, 8)},
      {"point count past the end", change.head, withNumber(9, 1e9)},
      {"no names", headWith([](Json& h) { h.erase("names"); }), numbers},
      {"a name not text", headWith([](Json& h) { h["names"][0] = 5; }), numbers},
      {"geometry past the lists", headWith([](Json& h) { h["parts"][2]["geometry"] = 1; }), numbers},
      {"geometry not a number", headWith([](Json& h) { h["parts"][2]["geometry"] = "0"; }), numbers},
      {"unknown part without geometry", headWith([](Json& h) { h["parts"][2].erase("geometry"); }), numbers},
      {"head not JSON", change.head.substr(1), numbers},
  };
  for (const Case& c : cases) {
    NestingLayout page = f.before;
    SessionFlags flags = f.flags;
    const std::string kept = snapshotText(page, flags);
    EXPECT_EQ(test::messageOf([&] {
                restoreChangeNumbers(page, flags, c.head,
                                     reinterpret_cast<const unsigned char*>(c.numbers.data()),
                                     c.numbers.size() / sizeof(double));
              }),
              SNAPSHOT_INVALID)
        << c.what;
    // A refused restore must leave the page's snapshot text exactly as it was.
    EXPECT_EQ(snapshotText(page, flags), kept) << c.what;
  }
}

// The entry takes the head's length beside the bytes; lengths that do not fit are refused.
TEST(ChangeNumbers, EntryRefusesAHeadLengthThatDoesNotFit) {
  // Creates a layout through the entry API and keeps its handle for the calls below.
  const int handle = Json::parse(api::callEntry("nesting.create", "{}"))["value"]["handle"];
  Json whole = Json::parse(api::callEntryText("session.snapshot", Json{{"layout", handle}}.dump()).substr(1));
  // Names are emptied so the head alone, with no numbers after it, is a whole change.
  whole["names"] = Json::array();
  const std::string head = whole.dump();
  const auto restore = [&](const Json& length, const std::string& bytes) {
    return Json::parse(api::callBytesEntry("session.restoreChange",
                                           Json{{"layout", handle}, {"head", length}}.dump(), bytes));
  };
  // A length that matches the bytes exactly is accepted.
  EXPECT_TRUE(restore(head.size(), head)["ok"]);
  // Refused lengths: one past the bytes, a non-number, one leaving 7 stray bytes that are not a
  // whole double, and a negative one.
  for (const auto& [length, bytes] : {std::pair{Json(head.size() + 1), head},
                                      {Json("all"), head},
                                      {Json(head.size()), head + "1234567"},
                                      {Json(-1), head}})
    EXPECT_EQ(restore(length, bytes).value("message", ""), SNAPSHOT_INVALID) << length << bytes.size();
  // Frees the layout the test created.
  api::callEntry("nesting.free", Json{{"handle", handle}}.dump());
}

}  // namespace
}  // namespace sm::nesting
