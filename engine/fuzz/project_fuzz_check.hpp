// What every input to the project-file reader must lead to: a layout that
// writes and reads back to the same text, or a refusal with one of our own
// sentences. Anything else (another exception, a library's text, a layout
// that does not survive its own round trip) aborts, so the fuzzer keeps it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "entries.hpp"
#include "sheetmetal/nesting/project_file.hpp"

namespace sm::fuzz {

[[noreturn]] inline void projectFail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "project reader broke its promise: %s: %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// Our refusals are Chinese sentences; the boundary's catch-all would hide a
// library's text, so it must not be needed here.
inline void checkRefusal(const std::exception& e) {
  const std::string what = e.what();
  if (api::userMessage(e) != what) projectFail("refusal is not a sentence of ours", what);
}

inline void checkProjectInput(std::string_view bytes) {
  const std::string text(bytes);
  nesting::NestingLayout layout;
  try {
    layout = nesting::deserializeProject(text);
  } catch (const std::exception& e) {
    return checkRefusal(e);
  }
  std::string written;
  try {
    written = nesting::serializeProject(layout);
  } catch (const std::exception& e) {
    return checkRefusal(e);  // writing applies the reader's entity checks once more
  }
  try {
    if (nesting::serializeProject(nesting::deserializeProject(written)) != written)
      projectFail("written file reads back different", written.substr(0, 200));
  } catch (const std::exception& e) {
    projectFail("written file is refused", e.what());
  }
}

}  // namespace sm::fuzz
