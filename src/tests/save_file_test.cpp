// Save-file checks in their order, the dialog's request, cancel, and a write
// that never destroys the file it replaces.
#include "commands/save_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ovsm {
namespace {

namespace fs = std::filesystem;

// Builds exact byte lengths for the limit cases; "天" is three bytes in UTF-8.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Reads in binary so that embedded NUL and newline bytes compare exactly.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder named from the process id and rand(), removed with its contents on destruction, even
// when an ASSERT leaves the test early.
struct TempDir {
  fs::path path =
      fs::temp_directory_path() / ("ovsm-save-" + std::to_string(::getpid()) + "-" + std::to_string(rand()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

TEST(SaveFile, ChecksNameThenDotThenExtensionBeforeAnyDialog) {
  // Order of checks: a bad name wins over a missing dot, which wins over a bad extension. The
  // limit is 180 bytes: 177+4 = 181 is refused, and 61×3 = 183 with no dot is still a bad name.
  // Separators, reserved characters, CR and LF are refused. The text after the last dot decides,
  // so "a.tar.gz" is judged by "gz" and a trailing dot leaves an empty extension.
  const std::vector<std::pair<std::string, std::string>> refused{
      {"", "文件名不合法"},
      {repeat("a", 177) + ".dxf", "文件名不合法"},  // 181 bytes
      {repeat("天", 61), "文件名不合法"},           // 183 bytes, checked before the dot
      {"a/b.dxf", "文件名不合法"},
      {"a:b.dxf", "文件名不合法"},
      {"a\\b.dxf", "文件名不合法"},
      {"a*b.dxf", "文件名不合法"},
      {"a?b.dxf", "文件名不合法"},
      {"a\"b.dxf", "文件名不合法"},
      {"a<b.dxf", "文件名不合法"},
      {"a>b.dxf", "文件名不合法"},
      {"a|b.dxf", "文件名不合法"},
      {"a\rb.dxf", "文件名不合法"},
      {"a\nb.dxf", "文件名不合法"},
      {"abc", "文件名缺少格式后缀"},
      {"a.tar.gz", "不支持的导出文件格式"},
      {"a.", "不支持的导出文件格式"},
      {"a.dxf.", "不支持的导出文件格式"},
      {"a.exe", "不支持的导出文件格式"},
  };
  // Counts dialog calls; it must stay zero because every refusal happens before the dialog.
  int dialogs = 0;
  const SaveDialog dialog = [&](const SaveDialogRequest&) {
    ++dialogs;
    return SaveDialogAnswer{};
  };
  for (const auto& [name, text] : refused) {
    SCOPED_TRACE(name);
    EXPECT_EQ(save_file_with_dialog(name, {1}, dialog), Outcome::error(text));
  }
  EXPECT_EQ(dialogs, 0);
}

TEST(SaveFile, ShowsTheKindOfFileAndKeepsTheNameAsGiven) {
  struct Case {
    std::string name, label, extension;
  };
  // The name is suggested exactly as given, but default_extension is lowercased. ".json" alone
  // counts as having a suffix, and a tab passes. 176+4 = 180 bytes and 58×3+5 = 179 bytes fit the
  // limit.
  const std::vector<Case> cases{
      {"件.DXF", "DXF 图纸", "dxf"},
      {"a.svg", "SVG 图纸", "svg"},
      {"a.Pdf", "PDF 作业单", "pdf"},
      {".json", "排版工程", "json"},
      {"p.nc", "设备程序", "nc"},
      {"p.txt", "设备程序", "txt"},
      {"p.GCode", "设备程序", "gcode"},
      {"tab\there.dxf", "DXF 图纸", "dxf"},
      {repeat("a", 176) + ".dxf", "DXF 图纸", "dxf"},    // 180 bytes
      {repeat("天", 58) + ".json", "排版工程", "json"},  // 179 bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto request = save_dialog_request(c.name);
    ASSERT_TRUE(request) << request.error;
    EXPECT_EQ(request.value->suggested_name, c.name);
    EXPECT_EQ(request.value->filter_label, c.label);
    EXPECT_EQ(request.value->default_extension, c.extension);
    EXPECT_EQ(request.value->title, "保存沃岚钣金导出文件");
    EXPECT_EQ(request.value->all_files_label, "所有文件");
  }
  // 60×3 = 180 bytes passes the length check, and the name is then refused only for lacking a dot.
  EXPECT_TRUE(save_dialog_request(repeat("天", 60)).error ==
              "文件名缺少格式后缀");  // 180 bytes pass the length check
}

TEST(SaveFile, SaveAsOpensInTheLastFolderUsedElseDocumentsElseHome) {
  // Builds an existence test that is true only for the listed folders.
  const auto only = [](std::vector<std::string> folders) {
    return [folders](const std::string& f) { return std::find(folders.begin(), folders.end(), f) != folders.end(); };
  };
  // Each case falls back in order: the last file's folder, then documents, then home. For "/a.dxf"
  // the folder is "/".
  const struct {
    std::string last;
    std::vector<std::string> existing;
    std::string expected;
  } cases[] = {
      {"", {"/home/u/文档", "/home/u"}, "/home/u/文档"},
      {"/data/图纸/a.dxf", {"/data/图纸", "/home/u/文档"}, "/data/图纸"},
      {"/a.dxf", {"/", "/home/u/文档"}, "/"},
      {"/gone/a.dxf", {"/home/u/文档"}, "/home/u/文档"},  // the last folder was removed since
      {"", {"/home/u"}, "/home/u"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(save_start_folder(c.last, "/home/u/文档", "/home/u", only(c.existing)), c.expected) << c.last;
  // Home is answered even when the existence test rejects it and documents is empty.
  EXPECT_EQ(save_start_folder("", "", "/home/u", only({})), "/home/u");
}

TEST(SaveFile, AnswersNullOnCancelAndAnErrorWhenTheDialogFails) {
  const SaveDialog cancel = [](const SaveDialogRequest&) { return SaveDialogAnswer{}; };
  EXPECT_EQ(save_file_with_dialog("a.dxf", {1}, cancel), Outcome::none());
  const SaveDialog broken = [](const SaveDialogRequest&) {
    return SaveDialogAnswer{SaveDialogAnswer::Kind::Failed, "", 0x3002};
  };
  // The dialog's failure code is written as eight hex digits: 0x3002 becomes 0x00003002. A chosen
  // path holding a byte that is not UTF-8 is refused.
  EXPECT_EQ(save_file_with_dialog("a.dxf", {1}, broken), Outcome::error("打开保存窗口失败（0x00003002）"));
  const SaveDialog latin1 = [](const SaveDialogRequest&) {
    return SaveDialogAnswer{SaveDialogAnswer::Kind::Chosen, "/tmp/caf\xe9.dxf", 0};
  };
  EXPECT_EQ(save_file_with_dialog("a.dxf", {1}, latin1), Outcome::error("保存路径编码无效"));
}

TEST(SaveFile, WritesTheBytesAndAnswersThePath) {
  TempDir dir;
  const std::string path = (dir.path / "图纸.dxf").string();
  const SaveDialog choose = [&](const SaveDialogRequest&) {
    return SaveDialogAnswer{SaveDialogAnswer::Kind::Chosen, path, 0};
  };
  // Empty bytes still create a zero-length file. The second save replaces it with four bytes
  // ending in NUL.
  EXPECT_EQ(save_file_with_dialog("a.dxf", {}, choose), Outcome::value(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(save_file_with_dialog("a.dxf", {'0', '\n', 'S', 0}, choose), Outcome::value(path));
  EXPECT_EQ(read_file(path), std::string("0\nS\0", 4));
  // A single entry left in the folder means the temporary file was removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{}),
            1);  // no temporary left
}

TEST(SaveFile, AFailedOverwriteKeepsTheOldFile) {
  TempDir dir;
  const fs::path path = dir.path / "old.dxf";
  std::ofstream(path) << "old content";
  // A file-size limit makes the write fail part-way, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  const auto failure = write_file_replacing(path.string(), Bytes(100000, 'x'));
  setrlimit(RLIMIT_FSIZE, &saved);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(read_file(path), "old content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{}), 1);

  const SaveDialog choose = [&](const SaveDialogRequest&) {
    return SaveDialogAnswer{SaveDialogAnswer::Kind::Chosen, (dir.path / "missing" / "x.dxf").string(), 0};
  };
  // A folder that does not exist makes the write fail, and the cause follows the fixed prefix.
  EXPECT_TRUE(save_file_with_dialog("x.dxf", {1}, choose).text.starts_with("写入文件失败："));
}

TEST(SaveFile, ReplacingKeepsALinkAndWritesWhereItPoints) {
  TempDir dir;
  std::ofstream(dir.path / "real.svg") << "old";
  fs::create_symlink(dir.path / "real.svg", dir.path / "link.svg");
  // Replacing through a symlink keeps it a link and puts the new bytes in its target.
  ASSERT_FALSE(write_file_replacing((dir.path / "link.svg").string(), {'n', 'e', 'w'}).has_value());
  EXPECT_TRUE(fs::is_symlink(dir.path / "link.svg"));
  EXPECT_EQ(read_file(dir.path / "real.svg"), "new");
}

}  // namespace
}  // namespace ovsm
