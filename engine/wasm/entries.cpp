#include "entries.hpp"

#include <exception>

namespace sm::api {
namespace {

Progress current;

std::string failure(const std::string& message) { return Json{{"ok", false}, {"message", message}}.dump(); }

EntryTable buildTable() {
  EntryTable t;
  addCoreEntries(t);
  addKernelEntries(t);
  addSheetEntries(t);
  addSheetPathEntries(t);
  addGeometryEntries(t);
  addKernelHelperEntries(t);
  addElbowEntries(t);
  addBoxEntries(t);
  addCatalogueEntries(t);
  addNestingEntries(t);
  addDocumentsEntries(t);
  addDrawingEntries(t);
  addDxfEntries(t);
  addMachineEntries(t);
  addEditingEntries(t);
  addSessionEntries(t);
  return t;
}

}  // namespace

const Progress& currentProgress() { return current; }

std::string callEntry(const std::string& name, const std::string& argsJson, const Progress& progress) {
  // Calls never overlap: the engine runs one call at a time.
  current = progress;
  std::string answer = callEntry(name, argsJson);
  current = nullptr;
  return answer;
}

const EntryTable& entries() {
  static const EntryTable table = buildTable();
  return table;
}

std::string callEntry(const std::string& name, const std::string& argsJson) {
  try {
    auto it = entries().find(name);
    if (it == entries().end()) return failure("未知的引擎入口：" + name);
    Json args = argsJson.empty() ? Json::object() : Json::parse(argsJson);
    Json value = it->second(args);
    // Non-finite numbers are dumped as null by the serializer; that would
    // pass silently, so the entry points must refuse them before this point.
    return Json{{"ok", true}, {"value", value}}.dump();
  } catch (const Json::parse_error&) {
    return failure("引擎请求不是有效的 JSON");
  } catch (const std::exception& e) {
    return failure(e.what());
  } catch (...) {
    return failure("引擎内部错误");
  }
}

}  // namespace sm::api
