/*
 * Tests the nesting model's checks on component snapshots and workgroup items, how snapshot pieces
 * become numbered placement requests, the per-add limits, and how set status, workgroup progress
 * and material review are counted from a layout. The helpers build a valid declared-pieces
 * snapshot around 10 × 10 rectangle pieces. Refusal tests change one field of it and compare the
 * refusal text. SetLayout builds the parts, tray and componentInstances lists as plain JSON and
 * passes them through layoutSets. Each summary therefore depends only on where each set's pieces
 * lie.
 */
#include "sheetmetal/nesting/nesting_model.hpp"

#include <gtest/gtest.h>

#include <set>

#include "nest_fixtures.hpp"
#include "sheetmetal/nesting/part_dxf.hpp"

namespace sm::nesting {
namespace {

using test::messageOf;
using test::rect;

// Every piece uses the same rectangle drawing, because these tests look only at ids, counts and
// numbering.
std::string rectDxf(double w, double h) { return sourceFormDxf({rect(0, 0, w, h)}); }

// The label is always written, even when empty. The normalisation test builds its piece by hand so
// that the key is absent.
Json piece(const std::string& id, int perComponent, const std::string& label = "") {
  return Json{{"id", id}, {"label", label}, {"dxf", rectDxf(10, 10)}, {"perComponent", perComponent}};
}

// This snapshot passes checkedSnapshot as built. Its id "snap-1" must match the id of any
// workgroup item that wraps it, or snapshotOf refuses the item as a format error.
Json snapshot(Json pieces) {
  return Json{{"schemaVersion", 2},
              {"id", "snap-1"},
              {"componentKey", "tee"},
              {"shapeMode", nullptr},
              {"label", "三通"},
              {"material", "galvanized"},
              {"thickness", 1.0},
              {"inputUnit", "mm"},
              {"parameters", Json::object()},
              {"calculationVersion", "3.21.7"},
              {"kind", "declared-pieces"},
              {"pieces", std::move(pieces)}};
}

// Numbering starts at 1, so ids(3) gives set-1, set-2, set-3, which matches the
// componentInstanceId values the request test expects.
std::vector<std::string> ids(int n, const std::string& prefix = "set-") {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

TEST(NestingModel, RefusesBadSnapshotsWithTheirSentence) {
  struct Case {
    const char* what;
    std::function<void(Json&)> spoil;
    const char* message;
  };
  // Some messages cover several kinds of input. An empty list and a string both give NO_PIECES.
  // perComponent is refused for 0, 501, 1.5 and a numeric string, so it must be an integer from 1
  // to 500.
  const std::vector<Case> cases{
      {"no pieces", [](Json& s) { s["pieces"] = Json::array(); }, NO_PIECES},
      {"pieces not a list", [](Json& s) { s["pieces"] = "x"; }, NO_PIECES},
      {"blank piece id", [](Json& s) { s["pieces"][0]["id"] = "  "; }, PIECE_INVALID},
      {"blank dxf", [](Json& s) { s["pieces"][0]["dxf"] = ""; }, PIECE_INVALID},
      {"repeated id", [](Json& s) { s["pieces"].push_back(piece("a", 1)); }, PIECE_INVALID},
      {"perComponent 0", [](Json& s) { s["pieces"][0]["perComponent"] = 0; }, PER_COMPONENT_INVALID},
      {"perComponent 501", [](Json& s) { s["pieces"][0]["perComponent"] = 501; }, PER_COMPONENT_INVALID},
      {"perComponent 1.5", [](Json& s) { s["pieces"][0]["perComponent"] = 1.5; }, PER_COMPONENT_INVALID},
      {"perComponent text", [](Json& s) { s["pieces"][0]["perComponent"] = "2"; }, PER_COMPONENT_INVALID},
      {"blank id", [](Json& s) { s["id"] = ""; }, SNAPSHOT_IDENTITY},
      {"no key", [](Json& s) { s.erase("componentKey"); }, SNAPSHOT_IDENTITY},
      {"blank label", [](Json& s) { s["label"] = " "; }, SNAPSHOT_IDENTITY},
      {"unit in", [](Json& s) { s["inputUnit"] = "in"; }, INPUT_UNIT_INVALID},
      {"thickness 0", [](Json& s) { s["thickness"] = 0; }, THICKNESS_INVALID},
      {"thickness text", [](Json& s) { s["thickness"] = "1"; }, THICKNESS_INVALID},
      {"parameters list", [](Json& s) { s["parameters"] = Json::array(); }, PARAMETERS_INVALID},
      {"parameters null", [](Json& s) { s["parameters"] = nullptr; }, PARAMETERS_INVALID},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh single-piece snapshot, so the change made by one case cannot
    // carry over into the next.
    Json s = snapshot(Json::array({piece("a", 1)}));
    c.spoil(s);
    EXPECT_EQ(messageOf([&] { checkedSnapshot(s); }), c.message) << c.what;
  }
}

TEST(NestingModel, NormalisesPiecesAndChecksWorkgroupItems) {
  Json s = snapshot(Json::array({Json{{"id", "a"}, {"dxf", rectDxf(5, 5)}}}));
  const Json checked = checkedSnapshot(s);
  // A piece without a label takes its id as its label, and a missing perComponent becomes 1.
  EXPECT_EQ(checked["pieces"][0]["label"], "a");
  EXPECT_EQ(checked["pieces"][0]["perComponent"], 1);

  // The item's id matches the snapshot id. Changing either one, as in the "other id" case, is
  // reported as SNAPSHOT_FORMAT.
  Json item{{"id", "snap-1"}, {"snapshot", s}};
  EXPECT_EQ(snapshotOf(item)["pieces"][0]["perComponent"], 1);
  struct Case {
    const char* what;
    std::function<void(Json&)> spoil;
    const char* message;
  };
  const std::vector<Case> cases{
      {"no id", [](Json& i) { i.erase("id"); }, ITEM_INVALID},
      {"other version", [](Json& i) { i["snapshot"]["schemaVersion"] = 1; }, SNAPSHOT_FORMAT},
      {"other id", [](Json& i) { i["snapshot"]["id"] = "snap-2"; }, SNAPSHOT_FORMAT},
      {"other kind", [](Json& i) { i["snapshot"]["kind"] = "outline"; }, SNAPSHOT_FORMAT},
      {"bad planned", [](Json& i) { i["requiredSets"] = 10000; }, PLANNED_SETS_INVALID},
  };
  for (const auto& c : cases) {
    Json i = item;
    c.spoil(i);
    // Both calls run in one lambda, so the first refusal wins. In the planned-sets case snapshotOf
    // passes and requiredSetsOf refuses 10000, while 9999 is accepted further down.
    const std::string got = messageOf([&] {
      snapshotOf(i);
      requiredSetsOf(i);
    });
    EXPECT_EQ(got, c.message) << c.what;
  }
}

TEST(NestingModel, RequestsNumberEachSetsPiecesInOrder) {
  const Json s = snapshot(Json::array({piece("side", 4, "侧板")}));
  // Three sets of one piece with perComponent 4 give 3 × 4 = 12 requests, grouped set by set.
  const auto requests = instanceRequests(s, 3, "g1", ids(3));
  ASSERT_EQ(requests.size(), 12u);
  for (size_t i = 0; i < requests.size(); ++i) {
    const Json& src = requests[i].source;
    EXPECT_EQ(requests[i].label, "三通 · 侧板");
    // Request i belongs to set i / 4 + 1 and is that set's piece i % 4 + 1. For example, i = 5
    // gives set-2 with ordinal and copy index 2.
    EXPECT_EQ(src["componentInstanceId"], "set-" + std::to_string(i / 4 + 1));
    EXPECT_EQ(src["copyIndex"], static_cast<int>(i / 4 + 1));
    EXPECT_EQ(src["pieceOrdinal"], static_cast<int>(i % 4 + 1));
    EXPECT_EQ(src["pieceCopyIndex"], static_cast<int>(i % 4 + 1));
    EXPECT_EQ(src["requiredPieceCount"], 4);
    EXPECT_EQ(src["workgroupId"], "g1");
    EXPECT_EQ(requests[i].material, "galvanized");
    EXPECT_EQ(requests[i].thickness, 1.0);
  }

  // For pieces a × 1 and b × 2, pieceOrdinal counts across the whole set (a = 1, b = 2 and 3),
  // while pieceCopyIndex counts within one piece. The third request is therefore b's second copy,
  // with ordinal 3.
  const Json two = snapshot(Json::array({piece("a", 1, "甲"), piece("b", 2, "乙")}));
  const auto mixed = instanceRequests(two, 1, "", ids(1));
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_EQ(mixed[2].source["cutPieceId"], "b");
  EXPECT_EQ(mixed[2].source["pieceCopyIndex"], 2);
  EXPECT_EQ(mixed[2].source["pieceOrdinal"], 3);

  // With only one piece, the request label is the snapshot label alone, not the joined "snapshot ·
  // piece" form seen above.
  const auto single = instanceRequests(snapshot(Json::array({piece("a", 1, "甲")})), 2, "", ids(2));
  EXPECT_EQ(single[0].label, "三通");
}

TEST(NestingModel, LimitsSetsAndPiecesPerAdd) {
  auto item = [](int perSet) {
    Json s = snapshot(Json::array({piece("a", perSet)}));
    return Json{{"id", "snap-1"}, {"snapshot", s}};
  };
  // These figures match floor(500 / perSet) capped at 50 sets: 500 / 126 gives 3, 500 / 2 gives
  // 250 which is capped to 50, and 500 / 500 gives 1.
  EXPECT_EQ(maxSetsPerAdd(item(126)), 3);
  EXPECT_EQ(maxSetsPerAdd(item(2)), 50);
  EXPECT_EQ(maxSetsPerAdd(item(500)), 1);

  const Json s101 = snapshot(Json::array({piece("a", 101)}));
  // 101 pieces × 5 sets = 505 pieces is refused as too many. Any quantity that is not an integer
  // from 1 to 50, including null, is refused as QUANTITY_INVALID.
  EXPECT_EQ(messageOf([&] { instanceRequests(s101, 5, "", ids(5)); }), TOO_MANY_PIECES);
  for (const Json& q : {Json(0), Json(51), Json(2.5), Json("3"), Json()})
    EXPECT_EQ(messageOf([&] { instanceRequests(s101, q, "", {}); }), QUANTITY_INVALID) << q.dump();
  // An item without requiredSets has no plan, so the result is nullopt rather than a refusal. An
  // explicit 0 is refused.
  EXPECT_EQ(requiredSetsOf(Json{{"id", "x"}}), std::nullopt);
  EXPECT_EQ(requiredSetsOf(Json{{"id", "x"}, {"requiredSets", 9999}}), 9999);
  EXPECT_EQ(messageOf([&] { requiredSetsOf(Json{{"id", "x"}, {"requiredSets", 0}}); }), PLANNED_SETS_INVALID);
}

// A layout of sets as plain data: each part {id, source, material?, thickness?}.
struct SetLayout {
  // These three arrays have the same shape as the layout JSON that layoutSets reads.
  Json parts = Json::array(), tray = Json::array(), componentInstances = Json::array();

  // Registers the set, then places its pieces with ordinals 1 to onSheet + waiting. The first
  // onSheet pieces go to the sheet and the rest to the tray. For example, addSet("A", 4, 3, 1)
  // puts A-1 to A-3 on the sheet and A-4 in the tray.
  void addSet(const std::string& set, int required, int onSheet, int waiting, const std::string& group = "g1",
              const std::string& snap = "snap-1") {
    componentInstances.push_back({{"schemaVersion", 1},
                                  {"componentInstanceId", set},
                                  {"componentSnapshotId", snap},
                                  {"workgroupId", group},
                                  {"requiredPieceCount", required},
                                  {"copyIndex", 1}});
    for (int i = 1; i <= onSheet + waiting; ++i)
      (i <= onSheet ? parts : tray)
          .push_back(part(set + "-" + std::to_string(i), set, i, required, group, snap));
  }
  // Every generated part shares cutPieceId "p" and copy indices of 1, so pieceOrdinal is the only
  // field that tells the pieces of a set apart.
  static Json part(const std::string& id, const std::string& set, int ordinal, int required,
                   const std::string& group = "g1", const std::string& snap = "snap-1") {
    return {{"id", id},
            {"source",
             {{"schemaVersion", 1},
              {"workgroupId", group},
              {"componentSnapshotId", snap},
              {"componentInstanceId", set},
              {"cutPieceId", "p"},
              {"copyIndex", 1},
              {"pieceCopyIndex", 1},
              {"pieceOrdinal", ordinal},
              {"requiredPieceCount", required}}}};
  }
  LayoutSets sets() const {
    return layoutSets(Json{{"parts", parts}, {"tray", tray}, {"componentInstances", componentInstances}});
  }
};

// Formats the counts as complete/waiting/incomplete, so one string comparison checks all three.
std::string summary(const SetLayout& l) {
  const SetCounts c = productionSummary(l.sets());
  return std::to_string(c.complete) + "/" + std::to_string(c.waiting) + "/" + std::to_string(c.incomplete);
}

TEST(NestingModel, SetStatusesFollowWhereTheirPiecesAre) {
  SetLayout l;
  l.addSet("A", 4, 3, 1);
  // All four pieces exist but one is still in the tray, so the set counts as waiting, not
  // complete.
  EXPECT_EQ(summary(l), "0/1/0") << "three on the sheet, one waiting";

  SetLayout copied = l;
  // A part without a source belongs to no set and leaves the counts unchanged.
  copied.parts.push_back({{"id", "copy-1"}});  // a copy carries no source
  EXPECT_EQ(summary(copied), "0/1/0");

  SetLayout lost = l;
  lost.tray = Json::array();
  // With the tray part gone, only 3 of the 4 pieces remain, so the set is incomplete.
  EXPECT_EQ(summary(lost), "0/0/1") << "tray part deleted";

  SetLayout whole;
  whole.addSet("A", 2, 2, 0);
  EXPECT_EQ(summary(whole), "1/0/0");

  SetLayout repeated;
  repeated.addSet("A", 2, 2, 0);
  // The piece count of 2 matches, but a repeated ordinal still makes the set incomplete.
  repeated.parts[1]["source"]["pieceOrdinal"] = 1;
  EXPECT_EQ(summary(repeated), "0/0/1") << "same ordinal twice";

  SetLayout conflict;
  conflict.addSet("A", 2, 2, 0);
  // A set whose pieces name different snapshots counts as incomplete.
  conflict.parts[1]["source"]["componentSnapshotId"] = "snap-2";
  EXPECT_EQ(summary(conflict), "0/0/1") << "a part of another snapshot";

  SetLayout unregistered;
  unregistered.parts.push_back(SetLayout::part("x1", "X", 1, 2));
  unregistered.parts.push_back(SetLayout::part("x2", "X", 2, 2));
  // Set X is not in componentInstances, but its parts carry requiredPieceCount 2, so it still
  // counts as complete.
  EXPECT_EQ(summary(unregistered), "1/0/0") << "a set known only from its parts";

  SetLayout extra;
  extra.addSet("A", 2, 2, 0);
  extra.parts.push_back(SetLayout::part("A-3", "A", 2, 2));
  // Three pieces for a set that requires two makes it incomplete.
  EXPECT_EQ(summary(extra), "0/0/1") << "one piece too many";
}

TEST(NestingModel, WorkgroupProgressCountsItsOwnSets) {
  SetLayout l;
  l.addSet("A", 1, 1, 0);
  l.addSet("B", 1, 0, 1);
  l.addSet("C", 2, 1, 0);
  l.addSet("D", 1, 1, 0, "g2");
  l.addSet("E", 1, 1, 0, "g1", "snap-9");
  const Json planned{{"id", "snap-1"}, {"requiredSets", 10}};
  // Only g1 sets from snap-1 count: D is in g2 and E uses snap-9. That leaves 3 added sets: A
  // complete, B waiting and C incomplete with 1 of 2 pieces. Remaining is 10 − 3 = 7.
  const WorkgroupProgress p = workgroupProgress(l.sets(), "g1", planned);
  EXPECT_EQ(p.planned, 10);
  EXPECT_EQ(p.added, 3);
  EXPECT_EQ(p.counts.complete, 1);
  EXPECT_EQ(p.counts.waiting, 1);
  EXPECT_EQ(p.counts.incomplete, 1);
  EXPECT_EQ(p.remaining, 7);

  // Without requiredSets there is no plan, so both planned and remaining stay empty.
  const WorkgroupProgress open = workgroupProgress(l.sets(), "g1", Json{{"id", "snap-1"}});
  EXPECT_EQ(open.planned, std::nullopt);
  EXPECT_EQ(open.remaining, std::nullopt);
}

TEST(NestingModel, MaterialReviewComparesSheetPartsWithTheMachine) {
  const Json machine{{"material", "galvanized"}, {"thickness", 1.0}};
  // A thickness of 1.0000001 still matches 1.0. A missing or zero thickness, or a missing
  // material, is reported as unknown, not as a mismatch.
  Json parts = Json::array({
      Json{{"id", "ok"}, {"material", "galvanized"}, {"thickness", 1.0000001}},
      Json{{"id", "thick"}, {"material", "galvanized"}, {"thickness", 1.2}},
      Json{{"id", "steel"}, {"material", "304"}, {"thickness", 1.0}},
      Json{{"id", "nothick"}, {"material", "galvanized"}},
      Json{{"id", "zero"}, {"material", "galvanized"}, {"thickness", 0}},
      Json{{"id", "bare"}},
  });
  // This tray part has a different material but appears in neither list, because only sheet parts
  // are reviewed.
  Json tray = Json::array({Json{{"id", "waiting"}, {"material", "304"}}});
  const MaterialReview r =
      manufacturingMaterialReview(layoutSets(Json{{"parts", parts}, {"tray", tray}}), machine);
  // Both lists keep the order of the parts on the sheet.
  EXPECT_EQ(r.mismatch, (std::vector<std::string>{"thick", "steel"}));
  EXPECT_EQ(r.unknown, (std::vector<std::string>{"nothick", "zero", "bare"}));
}

}  // namespace
}  // namespace sm::nesting
