// sheetmetal-cli: the engine's command-line front end for tests, benchmarks
// and batch checks. Verbs stay stable once added.
#include <string>
#include <vector>

#include "verbs.hpp"

int main(int argc, char** argv) { return sm::cli::runCli(std::vector<std::string>(argv + 1, argv + argc)); }
