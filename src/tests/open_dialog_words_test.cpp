// The open dialog's filter from a file input's accept list.
#include "open_dialog_words.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovsm {
namespace {

TEST(OpenDialogWords, NamesTheKindTheInputAccepts) {
  struct Case {
    std::vector<std::string> accept;
    std::string label;
    std::vector<std::string> extensions;
  };
  const std::vector<Case> cases = {
      {{".dxf", "application/dxf", "application/x-dxf", "application/octet-stream"}, "DXF 图纸", {"dxf"}},
      {{"application/dxf"}, "DXF 图纸", {"dxf"}},
      {{".DXF"}, "DXF 图纸", {"dxf"}},
      {{".json", "application/json"}, "排版工程", {"json"}},
      {{".dxf", ".json"}, "可打开的文件", {"dxf", "json"}},
      {{".step"}, "可打开的文件", {"step"}},
      {{"image/*"}, "", {}},
      {{}, "", {}},
  };
  for (const auto& c : cases) {
    const auto words = open_dialog_words(c.accept);
    EXPECT_EQ(words.filter_label, c.label) << c.accept.size();
    EXPECT_EQ(words.extensions, c.extensions) << c.label;
    // Title and button words stay fixed whatever the accept list holds.
    EXPECT_EQ(words.title, "打开文件");
    EXPECT_EQ(words.open, "打开");
    EXPECT_EQ(words.cancel, "取消");
    EXPECT_EQ(words.all_files_label, "所有文件");
  }
}

}  // namespace
}  // namespace ovsm
