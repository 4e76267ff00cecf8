// The only file that knows it runs as WebAssembly: call(name, json), and the
// numbers the last call answered beside its JSON as a view on the module's
// memory (the page copies it before its next call).
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include "entries.hpp"

namespace {

emscripten::val answerNumbersView() {
  const auto& n = sm::api::answerNumbers();
  return emscripten::val(emscripten::typed_memory_view(n.size(), n.data()));
}

}  // namespace

EMSCRIPTEN_BINDINGS(sheetmetal) {
  emscripten::function("call", &sm::api::callEntry);
  emscripten::function("numbers", &answerNumbersView);
}
