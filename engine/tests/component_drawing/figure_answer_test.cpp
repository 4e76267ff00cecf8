// The figure answer is written as text, not dumped from a tree: it must read
// back as the same value and dump to the same bytes the library writes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "answer_text.hpp"
#include "entries.hpp"
#include "entries_drawing_json.hpp"

namespace {

using Json = nlohmann::json;

std::string dumped(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

TEST(AnswerText, StringsAsTheLibraryWritesThem) {
  const std::string cases[] = {"",
                               "plain",
                               "quote \" and back\\slash",
                               std::string("controls \b\t\n\f\r \x01\x1f\x7f end"),
                               std::string("nul \0 inside", 12),
                               "中文 · 标注 Ø ≤ 😀",
                               "\xff\xfe not UTF-8",
                               "cut \xe4\xb8 short",
                               "surrogate \xed\xa0\x80 half",
                               "overlong \xc0\xaf"};
  for (const std::string& s : cases) {
    std::string out;
    sm::api::appendJsonString(out, s);
    EXPECT_EQ(out, dumped(Json(s))) << s;
  }
}

TEST(AnswerText, NumbersAsTheLibraryWritesThem) {
  const double cases[] = {0.0,
                          -0.0,
                          1,
                          -2.5,
                          0.1,
                          1.0 / 3,
                          202.5,
                          -50.04355683275949,
                          1e15,
                          1e16,
                          123456789012345678.0,
                          1e21,
                          1e-4,
                          1e-5,
                          5e-324,
                          std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::min()};
  for (double v : cases) {
    std::string out;
    sm::api::appendJsonNumber(out, v);
    EXPECT_EQ(out, dumped(Json(v))) << v;
  }
  for (double v : {NAN, INFINITY, -INFINITY}) {
    std::string out;
    sm::api::appendJsonNumber(out, v);
    EXPECT_EQ(out, "null");
  }
}

// Every drawn figure of every component, plain and captured: the written
// answer parses and dumps back to itself, so it is what a dumped tree was.
TEST(FigureAnswer, EveryFigureIsTheLibrarysOwnText) {
  const Json catalogue = Json::parse(sm::api::callEntry("catalogue", "{}"))["value"];
  int drawn = 0;
  for (const auto& page : catalogue["pages"]) {
    if (page["ready"] != true) continue;
    for (int which : {1, 2})
      for (bool capture : {false, true}) {
        const Json args{{"request", {{"k", page["k"]}}}, {"which", which}, {"capture", capture}, {"gid", 7}};
        const std::string answer = sm::api::callEntry("figure", args.dump());
        const Json parsed = Json::parse(answer);
        EXPECT_EQ(answer, dumped(parsed)) << page["k"] << " " << which;
        if (parsed["ok"] != true) continue;
        ++drawn;
        // The same value the tree held: every member, zones as zonesJson builds them.
        const auto a = sm::drawing::drawFigure(sm::api::figureRequestArg(args));
        Json tree = {{"kind", a.kind},
                     {"name", a.name},
                     {"svg", a.svg},
                     {"zones", sm::api::zonesJson(a.zones)},
                     {"gid", a.nextGid}};
        if (a.capture) tree["capture"] = sm::api::captureJson(*a.capture);
        EXPECT_EQ(answer, dumped(Json{{"ok", true}, {"value", tree}})) << page["k"] << " " << which;
      }
  }
  EXPECT_GT(drawn, 40);
}

// Zone segments as numbers beside the answer: put back where segsAt points,
// they give the text answer's value, and no number is left over or shared.
TEST(FigureAnswer, SegmentNumbersPutBackGiveTheTextAnswer) {
  const Json catalogue = Json::parse(sm::api::callEntry("catalogue", "{}"))["value"];
  int zones = 0;
  for (const auto& page : catalogue["pages"]) {
    if (page["ready"] != true) continue;
    for (int which : {1, 2}) {
      Json args{{"request", {{"k", page["k"]}}}, {"which", which}, {"gid", 3}};
      const Json plain = Json::parse(sm::api::callEntry("figure", args.dump()));
      args["segNumbers"] = true;
      Json split = Json::parse(sm::api::callEntry("figure", args.dump()));
      const std::vector<double> numbers = sm::api::answerNumbers();
      if (plain["ok"] != true) {
        EXPECT_EQ(split, plain);
        continue;
      }
      size_t next = 0;
      for (auto& [id, list] : split["value"]["zones"].items())
        for (Json& z : list) {
          const size_t from = z["segsAt"][0], count = z["segsAt"][1];
          EXPECT_EQ(from, next) << page["k"] << " " << id;
          next = from + count;
          ASSERT_LE(4 * next, numbers.size());
          Json segs = Json::array();
          for (size_t i = from; i < next; ++i)
            segs.push_back({numbers[4 * i], numbers[4 * i + 1], numbers[4 * i + 2], numbers[4 * i + 3]});
          z.erase("segsAt");
          z["segs"] = segs;
          ++zones;
        }
      EXPECT_EQ(4 * next, numbers.size()) << page["k"];
      EXPECT_EQ(split, plain) << page["k"] << " " << which;
    }
  }
  EXPECT_GT(zones, 100);
}

// With svgApart the markup is the text beside the answer, byte for byte, and
// the rest of the answer is the same; a capture keeps its own markup.
TEST(FigureAnswer, MarkupApartIsTheTextAnswersMarkup) {
  const Json catalogue = Json::parse(sm::api::callEntry("catalogue", "{}"))["value"];
  for (const bool capture : {false, true})
    for (const auto& page : catalogue["pages"]) {
      if (page["ready"] != true) continue;
      for (int which : {1, 2}) {
        Json args{{"request", {{"k", page["k"]}, {"vals", {{"e1_12_P", "120"}, {"e1_view", "整套"}}}}},
                  {"which", which},
                  {"gid", 3},
                  {"capture", capture}};
        const Json plain = Json::parse(sm::api::callEntry("figure", args.dump()));
        args["svgApart"] = true;
        Json apart = Json::parse(sm::api::callEntry("figure", args.dump()));
        const std::string text = sm::api::answerText();
        SCOPED_TRACE(page["k"].get<std::string>() + " " + std::to_string(which) + (capture ? " capture" : ""));
        if (plain["ok"] != true) {
          EXPECT_EQ(apart, plain);
          continue;
        }
        EXPECT_FALSE(apart["value"].contains("svg"));
        EXPECT_EQ(text, plain["value"]["svg"].get<std::string>());
        EXPECT_FALSE(text.empty());
        apart["value"]["svg"] = text;
        EXPECT_EQ(apart, plain);
        // The next call answers no text of its own.
        sm::api::callEntry("catalogue", "{}");
        EXPECT_TRUE(sm::api::answerText().empty());
      }
    }
}

}  // namespace

namespace {

Json answerOf(const std::string& entry, const Json& args) {
  return Json::parse(sm::api::callEntry(entry, args.dump()));
}

// The view run is the full run less its geometry, for every component and a
// large set; the full answer is taken first, so the view one cannot come
// from a different run.
TEST(RunView, IsTheFullRunWithoutGeometry) {
  const Json catalogue = answerOf("catalogue", Json::object())["value"];
  std::vector<Json> requests;
  for (const auto& page : catalogue["pages"])
    if (page["ready"] == true) requests.push_back({{"k", page["k"]}});
  requests.push_back({{"k", "e1"}, {"vals", {{"e1_12_P", "20"}, {"e1_view", "整套"}}}});
  requests.push_back({{"k", "r1"}, {"vals", {{"r1_D", "abc"}}}});
  for (const Json& request : requests) {
    Json full = answerOf("run", request);
    Json viewArgs = request;
    viewArgs["view"] = true;
    const Json view = answerOf("run", viewArgs);
    if (full["ok"] == true)
      for (const char* member : {"cutGeo", "nestingGeo", "cutPieces", "profile"}) full["value"].erase(member);
    EXPECT_EQ(view, full) << request.dump();
  }
}

}  // namespace
