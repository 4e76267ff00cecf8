// What every command line must lead to: exit status 0, 1 or 2, and on the
// error stream only our own sentences or the usage text, all valid UTF-8.
// The input is the arguments separated by NUL bytes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "sheetmetal/utf8_text.hpp"
#include "verbs.hpp"

namespace sm::fuzz {

[[noreturn]] inline void cliFail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "command line broke its promise: %s: %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

inline std::vector<std::string> commandLineOf(std::string_view bytes) {
  std::vector<std::string> args{""};
  for (char c : bytes) {
    if (c == '\0')
      args.emplace_back();
    else
      args.back() += c;
  }
  return args;
}

// Verbs that only make work of their argument (a set of n parts, a nesting
// run) are left out: their arguments are read by the same readers.
inline bool slowVerb(const std::string& verb) { return verb == "duct-set" || verb == "nest"; }

inline bool isOurText(const std::string& line) {
  if (line.rfind("usage: ", 0) == 0 || line.rfind("  ", 0) == 0) return true;
  for (unsigned char c : line)
    if (c >= 0x80) return true;
  return false;
}

inline void checkCommandLine(std::string_view bytes) {
  const std::vector<std::string> args = commandLineOf(bytes);
  if (args.size() > 12 || (!args.empty() && slowVerb(args[0]))) return;
  std::ostringstream out, err;
  auto* oldOut = std::cout.rdbuf(out.rdbuf());
  auto* oldErr = std::cerr.rdbuf(err.rdbuf());
  int status = -1;
  try {
    status = cli::runCli(args);
  } catch (const std::exception& e) {
    std::cout.rdbuf(oldOut), std::cerr.rdbuf(oldErr);
    cliFail("exception left the command line", e.what());
  }
  std::cout.rdbuf(oldOut), std::cerr.rdbuf(oldErr);
  if (status < 0 || status > 2) cliFail("exit status", std::to_string(status));
  const std::string text = err.str();
  if (!isUtf8(text)) cliFail("error stream is not UTF-8", text);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && !isOurText(line)) cliFail("error stream carries a foreign text", line);
}

}  // namespace sm::fuzz
