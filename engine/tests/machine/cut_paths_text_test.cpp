// Machine paths are answered as text written path by path: it must be the
// bytes the library dumps for the same paths, and refuse what it refuses.
#include "cut_paths_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "entries.hpp"
#include "json_args.hpp"
#include "machine_fixtures.hpp"
#include "sheetmetal/sheet/geometry_json.hpp"

namespace {

using namespace machine_fixtures;
using Json = nlohmann::json;

// Compact dump with non-ASCII left as raw UTF-8; invalid UTF-8 is replaced instead of throwing, so
// the byte comparison also covers bad strings.
std::string dumped(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Starts from an empty buffer, so the result is exactly what appendCutPaths adds for these paths.
std::string written(const std::vector<CutPath>& paths) {
  std::string out;
  sm::api::appendCutPaths(out, paths);
  return out;
}

// Stresses the writer's escaping and number formatting. It has quotes, backslash and non-ASCII in
// an id, negative zero, a subnormal, a huge value, and 0.1 + 0.2. Ids are numeric and
// object-valued, and invalid UTF-8 bytes appear in a layer and an id.
std::vector<CutPath> mixedPaths() {
  CutPath plain = square(0, 0, 10);
  CutPath ordered = path({arc({5, 0}, {-5, 0}, {0, 0}, false), arc({-5, 0}, {5, 0}, {0, 0}, true)});
  ordered.partId = "p \"1\"\\中";
  ordered.closed = true;
  ordered.area = 78.53981633974483;
  CutPath open = path({line({-0.0, 1e-7}, {1e21, 123456.789}), line({0.1 + 0.2, 5e-324}, {2, 3})}, "BEND");
  open.partId = 7;
  open.closed = false;
  open.area = 0.0;  // a whole float keeps its ".0"
  CutPath oddIds = path({}, "CUT \xff");
  oddIds.partId = Json{{"n", 1.5}, {"list", {1, "a"}}};
  CutPath bad = path({line({1, 2}, {3, 4})});
  bad.partId = "\xe4\xb8 cut";
  return {plain, ordered, open, oddIds, bad};
}

TEST(CutPathsText, SameBytesAsTheLibrary) {
  // The empty list must also match, giving the library's text for an empty array.
  const std::vector<std::vector<CutPath>> cases = {{}, {square(1, 2, 3)}, mixedPaths()};
  for (const auto& paths : cases) EXPECT_EQ(written(paths), dumped(Json(paths)));
}

TEST(CutPathsText, NonFiniteNumbersAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = INFINITY;
  // Four copies of a unit square, each broken in one place: a segment end, an arc centre, the
  // area, and a number nested inside the id object.
  std::vector<CutPath> cases(4, square(0, 0, 1));
  cases[0].segments[2].end.y = nan;
  cases[1].segments[1] = arc({1, 0}, {1, 1}, {inf, 0.5}, false);
  cases[2].area = -inf;
  cases[3].partId = Json{{"x", nan}};
  for (const CutPath& p : cases) {
    EXPECT_THROW(sm::api::requireFinite(Json(std::vector<CutPath>{p})), std::runtime_error);
    // The writer must throw the same NOT_FINITE message as requireFinite rather than emit text;
    // ADD_FAILURE runs only if it returns.
    try {
      written({p});
      ADD_FAILURE() << "accepted " << dumped(Json(p));
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), sm::api::NOT_FINITE);
    }
  }
}

// Through the boundary, a layout given in the call and the same layout held
// by handle answer the same text, which reads back as the paths.
TEST(CutPathsText, MachinePathsAnswerByHandleAndInline) {
  const auto at = [](double x, double y) { return Json{{"x", x}, {"y", y}}; };
  const Json plate = {{"type", "POLYLINE"},
                      {"layer", "CUT"},
                      {"closed", true},
                      {"points", {at(10, 10), at(70, 10), at(70, 50), at(10, 50)}}};
  const Json hole = {{"type", "CIRCLE"}, {"layer", "CUT"}, {"points", {at(40, 30)}},
                     {"x", 40},          {"y", 30},        {"r", 8}};
  const Json layout = {{"stock", {{"width", 200}, {"height", 100}}},
                       {"parts", {{{"id", "a"}, {"entities", {plate, hole}}}}}};
  const Json config = {{"kerf", 0.2}, {"startCorner", "top-right"}};
  // The entry takes JSON text and answers JSON text with "ok" and "value".
  const std::string inline_ =
      sm::api::callEntry("machine.machinePaths", Json{{"layout", layout}, {"config", config}}.dump());
  const Json answer = Json::parse(inline_);
  ASSERT_TRUE(answer["ok"].get<bool>()) << inline_;
  EXPECT_EQ(answer["value"].size(), 2u);
  // Reparsing and dumping gives the same bytes, so the answer is already in the library's compact
  // form.
  EXPECT_EQ(inline_, dumped(answer));

  // The handle route uses the same stock, then adds the same entities under the same id "a"; its
  // answer must equal the inline one.
  const Json made =
      Json::parse(sm::api::callEntry("nesting.create", Json{{"stock", layout["stock"]}}.dump()));
  const Json handle = made["value"]["handle"];
  sm::api::callEntry("nesting.addEntities",
                     Json{{"handle", handle}, {"id", "a"}, {"entities", {plate, hole}}}.dump());
  EXPECT_EQ(sm::api::callEntry("machine.machinePaths", Json{{"handle", handle}, {"config", config}}.dump()),
            inline_);
  // Releases the handle made above; neither this call nor addEntities has its answer checked.
  sm::api::callEntry("nesting.free", Json{{"handle", handle}}.dump());
}

}  // namespace
