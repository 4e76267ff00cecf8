// Through the command line as a user runs it: refusals name their real
// cause, and a trial run without a corner starts where the page's does.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli_run.hpp"

namespace {

using namespace sm::cli::test;

std::string written(const TempFolder& dir, const std::string& name, const std::string& text) {
  std::ofstream(dir.file(name), std::ios::binary) << text;
  return dir.file(name);
}

TEST(NamedCauses, RefusalsSayWhatIsWrong) {
  TempFolder dir;
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Row> rows = {
      {{"read-dxf", written(dir, "empty.dxf", "")}, "文件是空的"},
      {{"read-dxf", written(dir, "blank.dxf", "\r\n  \r\n")}, "文件是空的"},
      {{"read-dxf", written(dir, "cut.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n")},
       "DXF 文件不完整（在第 7 行中断）"},
      {{"program", "t1", "--unit", "mm", "--kerf", "1000000"}, "割缝过大，补偿后的轮廓点数超出上限，请减小割缝"},
      {{"trial", "h2", "--unit", "mm", "--kerf", "1000000"}, "割缝过大，补偿后的轮廓点数超出上限，请减小割缝"},
      {{"program", "t1", "--unit", "mm", "--kerf", "0.001"},
       "非零割缝须在0.002至1000000mm之间（输出坐标精度0.001mm）"},
  };
  for (const Row& r : rows) {
    const Outcome o = runCli(r.args);
    EXPECT_EQ(o.status, 1) << r.args[0] << " " << r.args[1];
    EXPECT_EQ(o.out, r.message + "\n") << r.args[0] << " " << r.args[1];
  }
}

// The page always runs its trial from a corner: the machine's, else the
// post-processor's default, with the paths oriented from it.
TEST(NamedCauses, TrialWithoutACornerIsThePostprocessorsDefault) {
  struct Row {
    std::vector<std::string> args;
    std::string corner;
  };
  const std::vector<Row> rows = {
      {{"trial", "h1", "--unit", "mm"}, "bottom-left"},
      {{"trial", "h1", "--unit", "mm", "--post", "plasma-cam-std"}, "top-left"},
      {{"trial", "v1", "--unit", "mm"}, "bottom-left"},
  };
  for (const Row& r : rows) {
    const Outcome plain = runCli(r.args);
    std::vector<std::string> cornered = r.args;
    cornered.insert(cornered.end(), {"--corner", r.corner});
    const Outcome given = runCli(cornered);
    EXPECT_EQ(plain.status, 0) << plain.out;
    EXPECT_NE(plain.out.find("travel "), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out, given.out) << r.args[1] << " " << r.corner;
  }
}

}  // namespace
