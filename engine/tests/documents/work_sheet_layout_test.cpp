// The work-sheet layout: drawing box sizing, the room rule across pages,
// table texts and the page furniture, read from the drawing instructions.
#include "sheetmetal/documents/work_sheet_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace sm::documents {
namespace {

// Text cells carry only what is shown. A number cell also carries its value, and the layout may
// reformat that value, as the decimals test shows.
Cell text(const std::string& s) { return Cell{s, false, 0}; }
Cell number(double v, const std::string& shown) { return Cell{shown, true, v}; }

// The smallest useful input: one parameter and a 200 × 100 drawing.
WorkSheetInput baseInput() {
  WorkSheetInput in;
  in.name = "天圆地方";
  in.unit = "mm";
  in.no = "OV-261213-001";
  in.date = "2026-12-13";
  in.drawingW = 200;
  in.drawingH = 100;
  in.parameters = {{text("外径 D"), number(600, "600")}};
  return in;
}

// The pointers point into page.ops, so they stay valid only while the page lives.
std::vector<const SheetText*> texts(const SheetPage& page) {
  std::vector<const SheetText*> out;
  for (const SheetOp& op : page.ops)
    if (op.kind == SheetOp::Text) out.push_back(&op.text);
  return out;
}

const SheetText* findText(const SheetPage& page, const std::string& prefix) {
  for (const SheetText* t : texts(page))
    if (t->text.rfind(prefix, 0) == 0) return t;
  return nullptr;
}

std::vector<const SheetImage*> images(const std::vector<SheetPage>& pages) {
  std::vector<const SheetImage*> out;
  for (const SheetPage& p : pages)
    for (const SheetOp& op : p.ops)
      if (op.kind == SheetOp::Image) out.push_back(&op.image);
  return out;
}

// Head bars are recognised by their fill colour alone.
bool isHeadBar(const SheetOp& op) { return op.kind == SheetOp::Box && op.box.fill == "#0066FF"; }

// Dims are numbered 1 to dims, with labels such as "边1 101", where the first word is the name and
// the rest the shown value.
void addRows(WorkSheetInput& in, int dims, int key, int list) {
  for (int i = 1; i <= dims; ++i) in.dims.push_back({double(i), "边" + std::to_string(i) + " " + std::to_string(100 + i)});
  for (int i = 0; i < key; ++i) in.key.push_back({text("关键" + std::to_string(i)), text(""), number(i, std::to_string(i))});
  for (int i = 0; i < list; ++i) in.list.push_back({text("料" + std::to_string(i)), text(""), number(1, "1")});
}

TEST(WorkSheetLayout, WithoutTablesTheDrawingGetsUpTo115mm) {
  WorkSheetInput in = baseInput();
  in.drawingW = 100;
  in.drawingH = 200;  // tall: the height limit decides
  const auto pages = layoutWorkSheet(in);
  ASSERT_EQ(pages.size(), 1u);
  const auto img = images(pages);
  ASSERT_EQ(img.size(), 1u);
  // The content runs from 12 to 198 mm, 186 mm wide. A 1:2 drawing limited to 115 mm high is 57.5
  // mm wide and is centred at x = 76.25.
  EXPECT_DOUBLE_EQ(img[0]->h, 115);
  EXPECT_DOUBLE_EQ(img[0]->w, 57.5);
  EXPECT_DOUBLE_EQ(img[0]->x, 12 + (186 - 57.5) / 2);
  // header 32.4, component line +3, one parameter line: box 9.2 + 5, caption 6.4 + half the slack
  EXPECT_NEAR(img[0]->y, 49.6 + 6.4 + 0.5, 1e-9);
  // 100 viewBox units spread over 57.5 mm, so this stroke width draws 0.22 mm on paper.
  EXPECT_DOUBLE_EQ(img[0]->strokeWidth, 0.22 * 100 / 57.5);
  // Six pixels per millimetre: 57.5 × 6 = 345 and 115 × 6 = 690.
  EXPECT_EQ(img[0]->pxW, 345);
  EXPECT_EQ(img[0]->pxH, 690);
  EXPECT_TRUE(std::none_of(pages[0].ops.begin(), pages[0].ops.end(), isHeadBar));
  ASSERT_NE(findText(pages[0], "沃岚钣金 · 让复杂的钣金下料更简单精确"), nullptr);
  // The footer adds the page count after a full-width space.
  EXPECT_EQ(findText(pages[0], "沃岚钣金 · 让复杂的钣金下料更简单精确")->text, "沃岚钣金 · 让复杂的钣金下料更简单精确　第 1/1 页");
}

TEST(WorkSheetLayout, HeaderComponentLineAndNote) {
  WorkSheetInput in = baseInput();
  in.modeName = "偏心";
  in.note = "3 号炉 A 段保温";
  const SheetPage page = layoutWorkSheet(in)[0];
  const struct {
    std::string text;
    double x, y, size;
    int weight;
    bool right;
  } expected[] = {
      {"沃岚钣金", 12, 18.4, 6.4, 800, false},
      {"下料作业单", 198, 17.6, 5.4, 800, true},
      {"单号 OV-261213-001", 198, 21.8, 2.9, 400, true},
      {"日期 2026-12-13", 198, 25.4, 2.9, 400, true},
      {"构件　天圆地方 ｜ 偏心", 12, 32.4, 3.4, 700, false},
      {"单位 mm", 198, 32.4, 3, 400, true},
      {"管线 / 部位　3 号炉 A 段保温", 12, 37, 3, 700, false},
      {"外径 D 600", 24, 40.6 + 4.6, 3, 600, false},
  };
  // Right-aligned header texts are anchored at x = 198, the right edge of the content. A parameter
  // line is its name and shown value, indented to 24 mm.
  for (const auto& e : expected) {
    const SheetText* t = findText(page, e.text);
    ASSERT_NE(t, nullptr) << e.text;
    EXPECT_EQ(t->text, e.text);
    EXPECT_NEAR(t->x, e.x, 1e-9) << e.text;
    EXPECT_NEAR(t->y, e.y, 1e-9) << e.text;
    EXPECT_EQ(t->size, e.size) << e.text;
    EXPECT_EQ(t->weight, e.weight) << e.text;
    EXPECT_EQ(t->right, e.right) << e.text;
  }
}

// Every size of table around the page ends: rows stay above the content
// limit, a continued page starts with its line and the head of the table in
// progress, and no head bar is left alone at a page end.
TEST(WorkSheetLayout, TablesContinueAcrossPagesWithOneHeadBarPerBreak) {
  // Six dims, 1 to 70 key rows and nine list rows move the page break through every position
  // within the tables.
  for (int key = 1; key <= 70; ++key) {
    WorkSheetInput in = baseInput();
    addRows(in, 6, key, 9);
    const auto pages = layoutWorkSheet(in);
    const std::string total = "/" + std::to_string(pages.size()) + " 页";
    // Whatever the row count, the drawing height stays between 60 and 115 mm.
    ASSERT_LE(images(pages)[0]->h, 115);
    ASSERT_GE(images(pages)[0]->h, 60);
    for (std::size_t p = 0; p < pages.size(); ++p) {
      const auto& ops = pages[p].ops;
      const SheetText* footer = findText(pages[p], "沃岚钣金 · ");
      ASSERT_NE(footer, nullptr);
      EXPECT_EQ(footer->text, "沃岚钣金 · 让复杂的钣金下料更简单精确　第 " + std::to_string(p + 1) + total);
      ASSERT_NE(findText(pages[p], "单号 OV-261213-001"), nullptr);
      const SheetText* more = findText(pages[p], "（接上页 · 图纸见第 1 页 · 单号 OV-261213-001）");
      // The continuation line appears on every page after the first and never on the first.
      EXPECT_EQ(more != nullptr, p > 0) << "key rows " << key << " page " << p;
      if (p > 0) {
        // The first thing after the continuation line is a head bar.
        const auto at = std::find_if(ops.begin(), ops.end(), [&](const SheetOp& op) { return &op.text == more; });
        ASSERT_TRUE(at + 1 != ops.end() && isHeadBar(*(at + 1))) << "key rows " << key << " page " << p;
      }
      for (std::size_t i = 0; i < ops.size(); ++i) {
        // Lines of width 0.25 mark table rows, and each must sit at or above 269 mm, the content
        // limit.
        if (ops[i].kind == SheetOp::Line && ops[i].line.width == 0.25) {
          EXPECT_LE(ops[i].line.y1, 269 + 1e-9);
        }
        if (!isHeadBar(ops[i])) continue;
        // A head bar is followed by a row on the same page, never by another bar.
        const auto next = std::find_if(ops.begin() + i + 1, ops.end(),
                                       [](const SheetOp& op) { return isHeadBar(op) || (op.kind == SheetOp::Line && op.line.width == 0.25); });
        ASSERT_TRUE(next != ops.end() && !isHeadBar(*next)) << "key rows " << key << " page " << p;
      }
    }
  }
}

TEST(WorkSheetLayout, ManyRowsShrinkTheDrawingTo60mm) {
  WorkSheetInput in = baseInput();
  addRows(in, 10, 30, 10);
  const auto pages = layoutWorkSheet(in);
  EXPECT_GT(pages.size(), 1u);
  // Enough rows force the 60 mm minimum, and the 2:1 drawing is then 120 mm wide.
  EXPECT_DOUBLE_EQ(images(pages)[0]->h, 60);
  EXPECT_DOUBLE_EQ(images(pages)[0]->w, 120);
}

TEST(WorkSheetLayout, RowTextsOfTheThreeTables) {
  WorkSheetInput in = baseInput();
  in.decimals = 1;
  // Dims are listed by number, 1, 2, 3 then 11. A label without a space has no right-hand text.
  in.dims = {{11, "周长 1884.96"}, {3, "高 300"}, {1, "高 300"}, {2, "无空格"}};
  in.key = {
      {text("高"), text(""), text("300")},                               // name and value: the last such dim
      {text("展开长"), text("含搭接"), number(1884.96, "1884.96")},       // value alone
      {text("斜角"), text(""), number(12.345, "12.345"), std::string("°")},  // own unit, length decimals
      {text("余量"), text(""), text("")},
      {text("说明"), text(""), text("约 5")},
      {text("分份"), text("共几片"), text("2 片"), std::string("")},
  };
  in.list = {{text("钢板"), text("δ0.5"), number(3, "3"), text("2 张")},
             {text("铆钉"), text(""), number(40, "40")},
             {text("3 号板"), text("宽 × 长"), text("不显示")},
             {text("2 号板"), text("宽 × 长"), text("30 × 50")}};
  // decimals = 1 reformats the key table's number cells; the list numbers in this case keep their
  // own text.
  const SheetPage page = layoutWorkSheet(in)[0];
  const struct {
    std::string left, right;
  } rows[] = {
      {"①　高", "300 mm"},
      {"②　无空格", ""},
      {"③　高", "300 mm"},
      {"(11)　周长", "1884.96 mm"},
      {"1. 高　图 ①", "300.0 mm"},
      {"2. 展开长（含搭接）　图 (11)", "1885.0 mm"},
      {"3. 斜角", "12.3 °"},
      {"4. 余量", "— mm"},
      {"5. 说明", "约 5 mm"},
      {"6. 分份（共几片）", "2 片"},
      {"1. 钢板（δ0.5）", "3 mm　2 张"},
      {"2. 铆钉", "40 mm"},
      {"3. 3 号板（宽 × 长）", "不显示"},
      {"4. 2 号板（宽 × 长）", "30 × 50 mm"},
  };
  const auto all = texts(page);
  for (const auto& r : rows) {
    const auto left = std::find_if(all.begin(), all.end(), [&](const SheetText* t) { return t->text == r.left; });
    ASSERT_NE(left, all.end()) << r.left;
    EXPECT_DOUBLE_EQ((*left)->x, 14);
    if (r.right.empty()) {
      // A row without a right-hand text must not have a right-aligned text at its height drawn
      // just before it.
      EXPECT_FALSE(left != all.begin() && (*(left - 1))->right && (*(left - 1))->y == (*left)->y) << r.left;
      continue;
    }
    ASSERT_NE(left, all.begin());
    const SheetText* right = *(left - 1);  // drawn just before its row's left text
    EXPECT_EQ(right->text, r.right) << r.left;
    EXPECT_TRUE(right->right);
    // Right texts are anchored at 196 and left texts at 14, each 2 mm inside the content edges.
    EXPECT_DOUBLE_EQ(right->x, 196);
  }
  // The list head includes the item count.
  for (const char* head : {"图上编号（与展开图上的 [编号] 一一对应）", "关键尺寸（下料用）", "料单（4 项）"})
    EXPECT_NE(findText(page, head), nullptr) << head;
}

TEST(WorkSheetLayout, AuxiliaryViewTakesANewPageWhenLessThan133mmRemain) {
  const struct {
    int keyRows;
    std::size_t pages;
  } cases[] = {{0, 1}, {25, 2}};
  for (const auto& c : cases) {
    WorkSheetInput in = baseInput();
    addRows(in, 0, c.keyRows, 0);
    // A 400 × 100 drawing stays low. With no key rows the view fits on page 1, while 25 key rows
    // push it onto a second page.
    in.drawingW = 400;  // a low drawing leaves room for the view on the first page
    in.hasAux = true;
    in.auxW = 300;
    in.auxH = 300;
    const auto pages = layoutWorkSheet(in);
    ASSERT_EQ(pages.size(), c.pages) << c.keyRows;
    const SheetText* title = findText(pages.back(), "天圆地方 · 俯视图");
    ASSERT_NE(title, nullptr);
    const auto aux = images(pages).back();
    EXPECT_EQ(aux->slot, "aux");
    // The view sits 8 + 6.4 mm below its title and must end at or above 269 mm.
    EXPECT_NEAR(aux->y, title->y + 8 + 6.4, 1e-9);
    EXPECT_LE(aux->y + aux->h, 269 + 1e-9);
    // The stroke width is given in viewBox units, so scaling it by the image width over auxW (300)
    // gives 0.22 mm on paper.
    EXPECT_NEAR(aux->strokeWidth * aux->w / 300, 0.22, 1e-12);  // 0.22 mm on paper
    // The page holding the view carries no continuation line, even when it is a new page.
    EXPECT_EQ(findText(pages.back(), "（接上页"), nullptr);
    const std::string last = "沃岚钣金 · 让复杂的钣金下料更简单精确　第 " + std::to_string(c.pages) + "/" +
                             std::to_string(c.pages) + " 页";
    EXPECT_EQ(findText(pages.back(), "沃岚钣金 · ")->text, last);
  }
}

TEST(WorkSheetLayout, ParametersWrapBeforeTheOverflowingCharacter) {
  std::map<std::string, double> widths;
  // Each letter is 10 wide, so 17 letters fill the 170 limit exactly and the 18th starts a new
  // line. A character wider than the limit, such as 宽 at 200, still gets a line of its own. Empty
  // text gives one empty line.
  for (char c = 'a'; c <= 'z'; ++c) widths[std::string(1, c)] = 10;
  widths["宽"] = 200;
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {""}},
      {"abcdefghijklmnopqrst", {"abcdefghijklmnopq", "rst"}},
      {"abcdefghijklmnopq", {"abcdefghijklmnopq"}},
      {"宽ab", {"宽", "ab"}},
      {"a宽", {"a", "宽"}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrapByWidths(c.text, 170, widths), c.lines) << c.text;
}

TEST(WorkSheetLayout, CircledNumbersAndViewBoxes) {
  // 1 and 10 map to circled characters; 11, 0 and 2.5 fall back to the value in parentheses.
  const std::pair<double, std::string> circled[] = {{1, "①"}, {10, "⑩"}, {11, "(11)"}, {0, "(0)"}, {2.5, "(2.5)"}};
  for (const auto& [n, s] : circled) EXPECT_EQ(circledNumber(n), s) << n;
  // The last two viewBox numbers give the size, and commas also work as separators. A width of -40
  // comes back as 40 and a height of 0 as 1. A missing or non-numeric viewBox gives 100 × 100,
  // even when a width attribute is present. An XML prolog before the svg tag is skipped.
  const struct {
    std::string svg;
    double w, h;
  } boxes[] = {
      {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="-10 -20 300 150" width="300">)", 300, 150},
      {"<svg viewBox='0,0,-40,0'><g/></svg>", 40, 1},
      {"<svg width='3'></svg>", 100, 100},
      {"<svg viewBox=\"0 0 nan 4\"/>", 100, 100},
      {"<?xml version='1.0'?><svg viewBox=\"0 0 12.5 8\"/>", 12.5, 8},
      {"no svg at all", 100, 100},
  };
  for (const auto& b : boxes) EXPECT_EQ(svgViewBoxSize(b.svg), std::make_pair(b.w, b.h)) << b.svg;
}

}  // namespace
}  // namespace sm::documents
