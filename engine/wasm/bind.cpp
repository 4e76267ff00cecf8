// The only file that knows it runs as WebAssembly: one function, call(name, json).
#include <emscripten/bind.h>

#include "entries.hpp"

EMSCRIPTEN_BINDINGS(sheetmetal) { emscripten::function("call", &sm::api::callEntry); }
