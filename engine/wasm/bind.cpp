// The only file that knows it runs as WebAssembly: call(name, json), and
// callText(name, json) for entries whose value is a long text.
#include <emscripten/bind.h>

#include "entries.hpp"

EMSCRIPTEN_BINDINGS(sheetmetal) {
  emscripten::function("call", &sm::api::callEntry);
  emscripten::function("callText", &sm::api::callEntryText);
}
