// The only file that knows it runs as WebAssembly: call(name, json), and for
// entries that take a file's bytes, room for them in the engine's memory that
// the page fills with one copy before callWithBytes(name, json, size).
#include <emscripten/bind.h>

#include <cstdint>
#include <new>

#include "entries.hpp"

namespace {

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

}  // namespace

EMSCRIPTEN_BINDINGS(sheetmetal) {
  emscripten::function("call", &sm::api::callEntry);
  emscripten::function("bytesRoom", &bytesRoom);
  emscripten::function("callWithBytes", &callWithBytes);
}
