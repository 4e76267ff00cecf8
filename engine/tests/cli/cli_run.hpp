// Runs the command-line front end as a user would and keeps what it printed.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace sm::cli::test {

struct Outcome {
  int status = -1;
  std::string out;  // stdout and stderr together
};

// Each argument single-quoted for the shell, so any byte passes as is.
inline std::string quoted(const std::string& a) {
  std::string q = "'";
  for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A shell command's status and what it printed on its standard output.
inline Outcome runShell(const std::string& command) {
  Outcome o;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return o;
  std::array<char, 4096> buf;
  for (size_t n; (n = fread(buf.data(), 1, buf.size(), pipe)) > 0;) o.out.append(buf.data(), n);
  const int raw = pclose(pipe);
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return o;
}

inline Outcome runCli(const std::vector<std::string>& args, const std::string& redirect = "2>&1") {
  std::string command = SM_CLI;
  for (const auto& a : args) command += " " + quoted(a);
  return runShell(command + " " + redirect);
}

// A JSON object with more members.
inline nlohmann::json with(nlohmann::json base, const nlohmann::json& more) {
  base.update(more);
  return base;
}

// A temporary folder removed with everything in it when the test ends.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string t = (std::filesystem::temp_directory_path() / "smcli-XXXXXX").string();
    path = mkdtemp(t.data()) ? std::filesystem::path(t) : std::filesystem::temp_directory_path();
  }
  ~TempFolder() {
    std::error_code ec;
    if (path != std::filesystem::temp_directory_path()) std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return (path / name).string(); }
};

}  // namespace sm::cli::test
