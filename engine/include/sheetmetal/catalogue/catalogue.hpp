// The component catalogue: the seven families, the 22 component pages in menu
// order, and the behaviour each page family registers (fields, groups, run).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/catalogue/fields.hpp"
#include "sheetmetal/catalogue/output.hpp"
#include "sheetmetal/catalogue/values.hpp"

namespace sm::catalogue {

struct Cat {
  std::string key, title;
};

struct Mode {
  std::string id, title, sub;
};

// One named group of fields (input steps are cut from groups).
struct Group {
  std::string name;
  std::vector<std::string> fields;
};
using Groups = std::vector<Group>;

// What a page family supplies for one component. The mode argument is empty
// for a page without modes.
struct PageBehaviour {
  Fields (*fields)(const std::string& mode, const Request& rq) = nullptr;
  // Groups from the mode and the field ids actually shown; nullopt when the
  // page has no list for this mode.
  std::optional<Groups> (*groups)(const std::string& mode, const std::vector<std::string>& shown) = nullptr;
  ComponentOutput (*run)(const Request& rq) = nullptr;
  // Modes not offered for the current values (e3 only).
  std::vector<std::string> (*hideModes)(const std::string& mode, const Request& rq) = nullptr;
  // A part-count choice whose sets carry their own field ids and defaults
  // (e1_n, e2_n, h1_n): conversion makes the defaults of every set explicit.
  std::string setField;
  // The mode the run step uses when the stored one is hidden; empty means
  // the first mode still offered.
  std::string hiddenFallback;
};

struct PageSpec {
  std::string k, name, desc, cat, icon;
  bool solid = false;
  bool nestCutOnly = false;
  std::vector<Mode> modes;
  PageBehaviour behaviour;  // empty until the family registers it
};

const std::vector<Cat>& cats();
// All 22 pages in menu order.
const std::vector<PageSpec>& pages();
// nullptr for an unknown id.
const PageSpec* findPage(const std::string& k);

// Each page family's file defines one of these (listed once in page_table.cpp).
struct PageRegistry {
  void add(const std::string& k, PageBehaviour b);
  std::vector<std::pair<std::string, PageBehaviour>> entries;
};

// The stored mode, else the first mode; "" for a page without modes.
std::string modeOf(const PageSpec& p, const Vals& vals);
// modeOf with the hidden-mode fallback applied (what the run step uses).
std::string effectiveMode(const PageSpec& p, const Request& rq);
std::vector<std::string> hiddenModes(const PageSpec& p, const std::string& mode, const Request& rq);

// The field list of a mode; nullopt when the page cannot produce it.
std::optional<Fields> fieldsFor(const PageSpec& p, const std::string& mode, const Request& rq);
std::optional<Fields> fieldsOf(const PageSpec& p, const Request& rq);

// Runs the page; throws the messages the page maps to its pairs.
ComponentOutput runPage(const PageSpec& p, const Request& rq);

}  // namespace sm::catalogue
