// sheetmetal-cli: the engine's command-line front end for tests, benchmarks
// and batch checks. Verbs stay stable once added.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "verbs.hpp"

namespace {

int usage() {
  std::cerr << "usage: sheetmetal-cli <verb> ...\n"
               "  number <x>...              print each number's text\n"
               "  call <entry> '<json>'      print the engine's answer\n";
  for (const auto& v : sm::cli::extraVerbs()) std::cerr << "  " << v.usage << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string verb = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (verb == "number") return sm::cli::numberVerb(args);
  if (verb == "call") return sm::cli::callVerb(args);
  for (const auto& v : sm::cli::extraVerbs())
    if (v.name == verb) return v.run(args);
  return usage();
}
