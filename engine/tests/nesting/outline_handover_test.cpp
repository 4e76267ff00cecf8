// A huge part's outline made by one engine and taken by another holding the
// same part: checks answer as if the taker had made it, and an outline of
// other geometry or broken numbers is never taken.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "entries.hpp"
#include "layout_handles.hpp"
#include "nest_fixtures.hpp"
#include "sheetmetal/nesting/outline_numbers.hpp"
#include "sheetmetal/nesting/outlines.hpp"

namespace sm::api {
namespace {

using nesting::test::polyline;
using nesting::test::rect;

// Sends the arguments as a JSON string through callEntry and parses the reply; results sit under
// "value", and a refused call carries "ok" and "message" instead.
Json call(const std::string& entry, const Json& args) { return Json::parse(callEntry(entry, args.dump())); }

// A plate with round holes, of more corners than a huge part has.
std::vector<sheet::SheetEntity> hugePlate(double wobble = 0) {
  // A 600 by 600 outline plus 20 × 20 = 400 holes, each a 60-corner circle of radius 10 centred
  // every 30 mm from 15, so neighbouring holes stay 10 mm apart.
  std::vector<sheet::SheetEntity> plate{rect(0, 0, 600, 600)};
  for (int row = 0; row < 20; ++row)
    for (int col = 0; col < 20; ++col) {
      std::vector<sheet::Point> ring;
      for (int i = 0; i < 60; ++i) {
        const double a = 2 * M_PI * i / 60;
        ring.push_back({15 + 30 * col + 10 * std::cos(a), 15 + 30 * row + 10 * std::sin(a)});
      }
      plate.push_back(polyline(ring));
    }
  // plate[0] is the outer rectangle, so this shifts corner 7 of the fifth hole; a wobble of 0.001
  // mm makes geometry the second test expects to be refused.
  plate[5].points[7].x += wobble;
  return plate;
}

// The handle drives the entry calls, while the reference lets a test reach the layout's own
// methods directly.
struct Layout {
  int handle;
  nesting::NestingLayout& layout;
};

// A 1000 by 700 stock holding the plate at the origin and a 40 by 40 part moved to x = 620, just
// right of the plate's 600 mm width.
Layout layoutWith(const std::vector<sheet::SheetEntity>& plate) {
  const int handle =
      call("nesting.create", {{"stock", {{"width", 1000}, {"height", 700}}}})["value"]["handle"];
  nesting::NestingLayout& l = layoutByHandle(handle);
  l.addEntities(plate, "plate");
  l.addEntities({rect(0, 0, 40, 40)}, "small");
  l.move("small", 620, 10);
  return {handle, l};
}

// Raw doubles in native byte order; memcpy is skipped on an empty vector because its data() may be
// null.
std::string asBytes(const std::vector<double>& numbers) {
  std::string bytes(numbers.size() * sizeof(double), '\0');
  if (!numbers.empty()) std::memcpy(bytes.data(), numbers.data(), bytes.size());
  return bytes;
}

struct Handed {
  Json items;
  std::string bytes;
};

// The outline items come back as JSON, while their numbers are fetched separately through
// answerNumbers() and packed as bytes to travel with them.
Handed outlinesOf(int handle) {
  const Json answer = call("nesting.hugeOutlines", {{"handle", handle}});
  return {answer["value"], asBytes(answerNumbers())};
}

// Items go as JSON and the numbers as a separate byte payload; "value" counts the outlines taken.
Json take(int handle, const Handed& h) {
  return Json::parse(
      callBytesEntry("nesting.takeOutlines", Json{{"handle", handle}, {"items", h.items}}.dump(), h.bytes));
}

int wanted(int handle) { return call("nesting.outlinesWanted", {{"handle", handle}})["value"]; }

TEST(OutlineHandover, TakenOutlineAnswersEveryCheckAsItsOwnWould) {
  const Layout maker = layoutWith(hugePlate());
  const Layout taker = layoutWith(hugePlate());
  const Handed handed = outlinesOf(maker.handle);
  ASSERT_EQ(handed.items.size(), 1u);
  // Identical geometry, so the taker wants exactly the one outline the maker sent, and wants none
  // once it is taken.
  EXPECT_EQ(wanted(taker.handle), 1);
  EXPECT_EQ(take(taker.handle, handed)["value"], 1);
  EXPECT_EQ(wanted(taker.handle), 0);

  // Utilization is costly until computed once, and becomes costly again after the plate moves.
  const auto costly = [&](int h) { return call("nesting.utilizationCostly", {{"handle", h}})["value"]; };
  EXPECT_EQ(costly(taker.handle), true);
  const Json own = call("nesting.utilization", {{"handle", maker.handle}})["value"];
  EXPECT_EQ(call("nesting.utilization", {{"handle", taker.handle}})["value"], own);
  EXPECT_EQ(costly(taker.handle), false);
  call("nesting.move", {{"handle", taker.handle}, {"id", "plate"}, {"dx", 3}, {"dy", 0}});
  EXPECT_EQ(costly(taker.handle), true);
  call("nesting.move", {{"handle", taker.handle}, {"id", "plate"}, {"dx", 0}, {"dy", 0}});
  // alone on the sheet, off its edge, onto the small part, within its gap
  const double spots[][2] = {{0, 0}, {120.5, 60.25}, {480, 0}, {320, 0}, {0, -3}, {15.00005, 0}};
  // Each spot is tried with gaps 0 and 8, and both layouts must give the same whole JSON answer.
  for (const auto& s : spots)
    for (double gap : {0.0, 8.0}) {
      const Json args{{"id", "plate"}, {"dx", s[0]}, {"dy", s[1]}, {"options", {{"gap", gap}}}};
      Json a = args, b = args;
      a["handle"] = maker.handle;
      b["handle"] = taker.handle;
      EXPECT_EQ(call("nesting.canPlace", b), call("nesting.canPlace", a))
          << s[0] << "," << s[1] << " gap " << gap;
    }
  // Both handles are released so later tests start without these layouts.
  call("nesting.free", {{"handle", maker.handle}});
  call("nesting.free", {{"handle", taker.handle}});
}

TEST(OutlineHandover, OtherGeometryOrBrokenNumbersAreNotTaken) {
  const Layout maker = layoutWith(hugePlate());
  const Handed handed = outlinesOf(maker.handle);
  const Layout other = layoutWith(hugePlate(0.001));
  // A 0.001 mm change is enough for the outline to be refused, and the layout still wants one.
  EXPECT_EQ(take(other.handle, handed)["value"], 0);
  EXPECT_EQ(wanted(other.handle), 1);

  const Layout same = layoutWith(hugePlate());
  struct Broken {
    const char* what;
    std::string bytes;
  };
  // The bytes are turned back into doubles so single numbers can be corrupted.
  std::vector<double> numbers(handed.bytes.size() / sizeof(double));
  std::memcpy(numbers.data(), handed.bytes.data(), handed.bytes.size());
  std::vector<double> fractional = numbers;
  fractional[3] += 0.5;
  std::vector<double> overlong = numbers;
  overlong[1] = 1e12;
  // Dropping 8 bytes loses one whole number; dropping 3 leaves a length that is not a multiple of
  // 8.
  const Broken broken[] = {
      {"cut short", handed.bytes.substr(0, handed.bytes.size() - 8)},
      {"not whole numbers", handed.bytes.substr(0, handed.bytes.size() - 3)},
      {"a corner off the grid", asBytes(fractional)},
      {"more corners than sent", asBytes(overlong)},
      {"one number too many", handed.bytes + std::string(8, '\0')},
  };
  // The geometry matches, so each refusal rests on the numbers alone, and nothing is taken.
  for (const auto& b : broken) {
    const Json answer = take(same.handle, {handed.items, b.bytes});
    EXPECT_FALSE(answer["ok"]) << b.what;
    EXPECT_EQ(answer["message"], nesting::OUTLINE_INVALID) << b.what;
    EXPECT_EQ(wanted(same.handle), 1) << b.what;
  }
  for (int h : {maker.handle, other.handle, same.handle}) call("nesting.free", {{"handle", h}});
}

// A drag step reads the placed outline's box from its turn's reach: the
// same box as placing every corner, at turns, mirrors and translations
// whose grid rounding falls on halves.
TEST(OutlineHandover, PlacedBoxFromTheReachEqualsTheBoxOfThePlacedOutline) {
  const Layout l = layoutWith(hugePlate());
  // The plate's outline polygons, used as the reference shape for every transform below.
  const auto& polys = l.layout.packItems()[0].polys;
  // Angles 30, 181.5 and −45 lie off the quarter turns; the two mirror bits give all four mirror
  // combinations.
  for (double angle : {0.0, 30.0, 90.0, 181.5, -45.0})
    for (int mirror = 0; mirror < 4; ++mirror)
      for (double d : {0.0, 0.00005, -0.00015, 1234.56785, -7.25}) {
        sheet::PartTransform t;
        t.angle = angle;
        t.mirrorX = mirror & 1;
        t.mirrorY = mirror & 2;
        t.dx = d;
        // dy is half of d with the sign flipped, so d = −7.25 gives dx −7.25 and dy 3.625.
        t.dy = -d / 2;
        const geometry::GridBox want = geometry::gridBox(nesting::placePolys(polys, t));
        // The box read from the turn's reach must equal the box of the fully placed outline,
        // corner for corner.
        const geometry::GridBox got = l.layout.placedBox(0, t);
        EXPECT_EQ(std::vector<long long>({got.minX, got.minY, got.maxX, got.maxY}),
                  std::vector<long long>({want.minX, want.minY, want.maxX, want.maxY}))
            << angle << " " << mirror << " " << d;
      }
  call("nesting.free", {{"handle", l.handle}});
}

}  // namespace
}  // namespace sm::api
