/*
 * Runs the command line. runCli wraps dispatch so that any exception becomes one message on the
 * error stream and status 1. dispatch checks that every argument is UTF-8, then tries the built-in
 * number and call verbs before the list from extraVerbs, and falls back to the usage text.
 * extraVerbs builds that list once from each area's add function, and usage prints the same list,
 * so a verb added there is both runnable and documented.
 */
#include "verbs.hpp"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "../wasm/entries.hpp"
#include "cli_input.hpp"
#include "sheetmetal/number_text.hpp"
#include "sheetmetal/utf8_text.hpp"

namespace sm::cli {
namespace {

int usage() {
  std::cerr << "usage: sheetmetal-cli <verb> ...\n"
               "  number <x>...              print each number's text\n"
               "  call <entry> '<json>'      print the engine's answer\n";
  for (const auto& v : extraVerbs()) std::cerr << "  " << v.usage << "\n";
  return 2;
}

}  // namespace

namespace {

int dispatch(const Args& commandLine) {
  if (commandLine.empty()) return usage();
  for (const auto& a : commandLine)
    if (!isUtf8(a)) return std::cerr << ARGS_NOT_UTF8 << "\n", 2;
  const std::string& verb = commandLine[0];
  const Args args(commandLine.begin() + 1, commandLine.end());
  if (verb == "number") return numberVerb(args);
  if (verb == "call") return callVerb(args);
  for (const auto& v : extraVerbs())
    if (v.name == verb) return v.run(args);
  return usage();
}

}  // namespace

// Whatever a verb meets, the process ends with a sentence and status 1,
// never with an exception leaving main.
int runCli(const Args& commandLine) {
  try {
    return dispatch(commandLine);
  } catch (const std::exception& e) {
    std::cerr << api::reportedMessage(e) << "\n";
  } catch (...) {
    // A thrown value that is not a std::exception has no text, so an empty runtime_error is passed
    // to get the generic user sentence.
    std::cerr << api::userMessage(std::runtime_error("")) << "\n";
  }
  return 1;
}

int numberVerb(const Args& args) {
  for (const auto& a : args) {
    const auto x = strictNumber(a);
    // Numbers printed before a bad one stay on standard output; status 2 still marks the run as
    // refused.
    if (!x) return std::cerr << badNumberMessage("number", a) << "\n", 2;
    std::cout << numberText(*x) << "\n";
  }
  return 0;
}

int printAnswer(const std::string& entry, const std::string& json) {
  std::cout << sm::api::callEntry(entry, json) << "\n";
  return 0;
}

int callVerb(const Args& args) {
  if (args.empty() || args.size() > 2) {
    std::cerr << "usage: sheetmetal-cli call <entry> '<json>'\n";
    return 2;
  }
  // With only the entry name given, the request body defaults to an empty JSON object.
  return printAnswer(args[0], args.size() > 1 ? args[1] : "{}");
}

void addCatalogueVerbs(std::vector<Verb>& v);  // verbs_catalogue.cpp
void addSheetVerbs(std::vector<Verb>& v);      // verbs_sheet.cpp
void addNestingVerbs(std::vector<Verb>& v);    // verbs_nesting.cpp
void addDrawingVerbs(std::vector<Verb>& v);    // verbs_drawing.cpp
void addDxfReadVerbs(std::vector<Verb>& v);    // verbs_dxf_read.cpp
void addMachineVerbs(std::vector<Verb>& v);    // verbs_machine.cpp

const std::vector<Verb>& extraVerbs() {
  static const std::vector<Verb> verbs = [] {
    std::vector<Verb> v;
    addCatalogueVerbs(v);
    addSheetVerbs(v);
    addNestingVerbs(v);
    addDrawingVerbs(v);
    addDxfReadVerbs(v);
    addMachineVerbs(v);
    return v;
  }();
  return verbs;
}

}  // namespace sm::cli
