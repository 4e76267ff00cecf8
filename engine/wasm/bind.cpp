// The only file that knows it runs as WebAssembly: call(name, json) and
// callWithProgress(name, json, report).
#include <emscripten/bind.h>

#include "entries.hpp"

namespace {

// call with a report function: it gets each report's JSON text and answers
// false to stop. It must not throw.
std::string callWithProgress(const std::string& name, const std::string& json, emscripten::val report) {
  return sm::api::callEntry(name, json, [&report](const std::string& r) { return report(r).as<bool>(); });
}

}  // namespace

EMSCRIPTEN_BINDINGS(sheetmetal) {
  emscripten::function(
      "call",
      emscripten::select_overload<std::string(const std::string&, const std::string&)>(&sm::api::callEntry));
  emscripten::function("callWithProgress", &callWithProgress);
}
