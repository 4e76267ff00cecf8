#include "verbs.hpp"

#include <cstdlib>
#include <iostream>

#include "../wasm/entries.hpp"
#include "sheetmetal/number_text.hpp"

namespace sm::cli {

int numberVerb(const Args& args) {
  for (const auto& a : args) {
    char* end = nullptr;
    double x = std::strtod(a.c_str(), &end);
    if (end == a.c_str() || *end != '\0') {
      std::cerr << "not a number: " << a << "\n";
      return 2;
    }
    std::cout << numberText(x) << "\n";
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
  return printAnswer(args[0], args.size() > 1 ? args[1] : "{}");
}

void addCatalogueVerbs(std::vector<Verb>& v);  // verbs_catalogue.cpp
void addSheetVerbs(std::vector<Verb>& v);      // verbs_sheet.cpp
void addNestingVerbs(std::vector<Verb>& v);    // verbs_nesting.cpp
void addDrawingVerbs(std::vector<Verb>& v);    // verbs_drawing.cpp
void addDxfReadVerbs(std::vector<Verb>& v);    // verbs_dxf_read.cpp

const std::vector<Verb>& extraVerbs() {
  static const std::vector<Verb> verbs = [] {
    std::vector<Verb> v;
    addCatalogueVerbs(v);
    addSheetVerbs(v);
    addNestingVerbs(v);
    addDrawingVerbs(v);
    addDxfReadVerbs(v);
    return v;
  }();
  return verbs;
}

}  // namespace sm::cli
