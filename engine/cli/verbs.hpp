#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sm::cli {

using Args = std::vector<std::string>;

// The whole command line after the program name: the exit status, 2 for a
// command line refused before any work.
int runCli(const Args& commandLine);

int numberVerb(const Args& args);
int callVerb(const Args& args);

// Verbs added by later areas (catalogue, fields, run, ...); each area lists
// its own in verbs_<area>.cpp and appends them in extraVerbs().
struct Verb {
  std::string name;
  std::string usage;
  std::function<int(const Args&)> run;
};
const std::vector<Verb>& extraVerbs();

// Prints an engine answer and returns the exit code: 0 whenever the engine answered.
int printAnswer(const std::string& entry, const std::string& json);

}  // namespace sm::cli
