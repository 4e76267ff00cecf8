// A file read through by the command line: the bytes as they are, and a file
// cut short by someone else while it is read ends with our refusal instead of
// a bus error.
#include "file_bytes.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <ios>
#include <string>

#include "cli_run.hpp"

namespace {

using sm::cli::CutShortGuard;
using sm::cli::FileBytes;
using sm::cli::test::TempFolder;

std::string written(const TempFolder& folder, const std::string& name, const std::string& text) {
  const std::string path = folder.file(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(FileBytes, HoldsTheFilesBytesExactly) {
  const TempFolder folder;
  std::string large;
  for (int i = 0; large.size() < (size_t{5} << 20) + 7; ++i) large += std::to_string(i) + '\0' + "\xFF\n";
  for (const std::string& text : {std::string(), std::string("0\nEOF"), large}) {
    const FileBytes file(written(folder, "f.dxf", text));
    EXPECT_EQ(file.bytes(), text);
  }
}

TEST(FileBytes, RefusesWhatIsNoFile) {
  const TempFolder folder;
  EXPECT_THROW(FileBytes(folder.file("missing.dxf")), std::ios_base::failure);
  EXPECT_THROW(FileBytes(folder.path.string()), std::ios_base::failure);
}

TEST(FileBytesDeathTest, AFileCutShortWhileReadEndsWithTheRefusal) {
  const TempFolder folder;
  const std::string path = written(folder, "cut.dxf", std::string(size_t{1} << 20, 'x'));
  EXPECT_EXIT(
      {
        const FileBytes file(path);
        if (truncate(path.c_str(), 0) != 0) _exit(3);
        const CutShortGuard guard("无法读取文件：cut.dxf");
        volatile char last = file.bytes().back();
        (void)last;
        _exit(0);
      },
      ::testing::ExitedWithCode(1), "无法读取文件：cut.dxf");
}

}  // namespace
