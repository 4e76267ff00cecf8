// A temporary folder of the test process's own, removed when the process
// ends: tests leave nothing behind, and checkouts running the same tests at
// the same time never share a file.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace sm::testing {

inline const std::filesystem::path& processTempFolder() {
  struct Folder {
    std::filesystem::path path;
    Folder() {
      std::string name = ::testing::TempDir() + "engine-test-XXXXXX";
      if (!::mkdtemp(name.data())) throw std::runtime_error("no temporary folder");
      path = name;
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder;
  return folder.path;
}

// A new folder inside the process's own, ending in "/".
inline std::string freshTempFolder() {
  std::string name = (processTempFolder() / "XXXXXX").string();
  if (!::mkdtemp(name.data())) throw std::runtime_error("no temporary folder");
  return name + "/";
}

}  // namespace sm::testing
