#include "entries.hpp"

#include <exception>
#include <new>
#include <stdexcept>

namespace sm::api {
namespace {

// A library's own text never reaches the operator.
constexpr const char* OUT_OF_MEMORY = "计算引擎内存不足，这一步没有完成；请关闭大的图纸或工程后重试";
constexpr const char* INTERNAL = "引擎内部错误";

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

TextEntryTable buildTextTable() {
  TextEntryTable t;
  addDxfTextEntries(t);
  return t;
}

}  // namespace

const EntryTable& entries() {
  static const EntryTable table = buildTable();
  return table;
}

const TextEntryTable& textEntries() {
  static const TextEntryTable table = buildTextTable();
  return table;
}

std::string callEntry(const std::string& name, const std::string& argsJson) {
  try {
    const auto text = textEntries().find(name);
    auto it = entries().find(name);
    if (it == entries().end() && text == textEntries().end()) return failure("未知的引擎入口：" + name);
    Json args = argsJson.empty() ? Json::object() : Json::parse(argsJson);
    if (text != textEntries().end()) {
      std::string answer = "{\"ok\":true,\"value\":";
      text->second(args, answer);
      return answer += '}';
    }
    Json value = it->second(args);
    // Non-finite numbers are dumped as null by the serializer; that would
    // pass silently, so the entry points must refuse them before this point.
    return Json{{"ok", true}, {"value", value}}.dump();
  } catch (const Json::parse_error&) {
    return failure("引擎请求不是有效的 JSON");
  } catch (const std::bad_alloc&) {
    return failure(OUT_OF_MEMORY);
  } catch (const std::logic_error&) {
    return failure(INTERNAL);
  } catch (const std::exception& e) {
    return failure(e.what());
  } catch (...) {
    return failure(INTERNAL);
  }
}

}  // namespace sm::api
