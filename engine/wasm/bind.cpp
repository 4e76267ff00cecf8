// The only file that knows it runs as WebAssembly: call(name, json),
// callView(name, json), the same answer as bytes the page decodes in one go
// (then dropAnswer), callText(name, json) for entries whose value is a long text,
// callWithProgress(name, json, report), and for entries that take a file's
// bytes, room for them in the engine's memory that the page fills with one
// copy before callWithBytes(name, json, size); and the numbers and the text
// the last call answered beside its JSON as views on the module's memory
// (the page copies them before its next call).
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <new>

#include "entries.hpp"

namespace {

// call with a report function: it gets each report's JSON text and answers
// false to stop. It must not throw.
std::string callWithProgress(const std::string& name, const std::string& json, emscripten::val report) {
  return sm::api::callEntry(name, json, [&report](const std::string& r) { return report(r).as<bool>(); });
}

std::string& waitingBytes() {
  static std::string bytes;
  return bytes;
}

// The address to copy `size` bytes to, or 0 when there is no room.
uintptr_t bytesRoom(size_t size) {
  std::string& bytes = waitingBytes();
  try {
    bytes.clear();
    bytes.shrink_to_fit();
    bytes.resize(size);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return reinterpret_cast<uintptr_t>(bytes.data());
}

// The bytes are handed over whole: a room that did not get `size` bytes is
// refused as out of memory.
std::string callWithBytes(const std::string& name, const std::string& argsJson, size_t size) {
  std::string bytes = std::move(waitingBytes());
  waitingBytes().clear();
  if (bytes.size() != size) return sm::api::outOfMemoryAnswer();
  return sm::api::callBytesEntry(name, argsJson, std::move(bytes));
}

// The last answer of callView, kept until the page has read it.
std::string& viewedAnswer() {
  static std::string answer;
  return answer;
}

// A long answer (a figure's markup) handed over as a string is walked byte by
// byte in JavaScript before it is decoded; as a view it is decoded at once.
emscripten::val callView(const std::string& name, const std::string& json) {
  std::string& answer = viewedAnswer();
  answer = sm::api::callEntry(name, json);
  return emscripten::val(
      emscripten::typed_memory_view(answer.size(), reinterpret_cast<const unsigned char*>(answer.data())));
}

void dropAnswer() {
  viewedAnswer().clear();
  viewedAnswer().shrink_to_fit();
}

emscripten::val answerNumbersView() {
  const auto& n = sm::api::answerNumbers();
  return emscripten::val(emscripten::typed_memory_view(n.size(), n.data()));
}

emscripten::val answerTextView() {
  const std::string& t = sm::api::answerText();
  return emscripten::val(emscripten::typed_memory_view(t.size(), reinterpret_cast<const unsigned char*>(t.data())));
}

}  // namespace

EMSCRIPTEN_BINDINGS(sheetmetal) {
  emscripten::function(
      "call",
      emscripten::select_overload<std::string(const std::string&, const std::string&)>(&sm::api::callEntry));
  emscripten::function("callWithProgress", &callWithProgress);
  emscripten::function("bytesRoom", &bytesRoom);
  emscripten::function("callWithBytes", &callWithBytes);
  emscripten::function("callText", &sm::api::callEntryText);
  emscripten::function("callView", &callView);
  emscripten::function("dropAnswer", &dropAnswer);
  emscripten::function("numbers", &answerNumbersView);
  emscripten::function("text", &answerTextView);
}
