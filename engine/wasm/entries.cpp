#include "entries.hpp"

#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>

#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/nesting/js_json.hpp"
#include "sheetmetal/utf8_text.hpp"

namespace sm::api {
namespace {

Progress current;

constexpr const char* NOT_JSON = "引擎请求不是有效的 JSON";
constexpr const char* BAD_REQUEST = "引擎请求数据无效";
// A library's own text never reaches the operator.
constexpr const char* OUT_OF_MEMORY = "计算引擎内存不足，这一步没有完成；请关闭大的图纸或工程后重试";
constexpr const char* INTERNAL = "引擎内部错误";

// A request carrying a project file is refused by its length before it is
// parsed; its escaped text is at most about 1.7 times the file.
constexpr size_t MAX_PROJECT_REQUEST = 2 * nesting::MAX_PROJECT_BYTES + 4096;

std::string failure(const std::string& message) {
  return Json{{"ok", false}, {"message", message}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool carriesProject(const std::string& name) { return name == "nesting.deserialize"; }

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
  addDxfHandleEntries(t);
  addMachineEntries(t);
  addEditingEntries(t);
  addSessionEntries(t);
  addDraftTextEntries(t);
  addOutlineEntries(t);
  addPreviewCheckEntries(t);
  return t;
}

TextEntryTable buildTextTable() {
  TextEntryTable t;
  addDxfTextEntries(t);
  addDxfHandleTextEntries(t);
  addDrawingTextEntries(t);
  addMachineTextEntries(t);
  return t;
}

BytesEntryTable buildBytesTable() {
  BytesEntryTable t;
  addDxfBytesEntries(t);
  addSessionBytesEntries(t);
  addOutlineBytesEntries(t);
  addNestingBytesEntries(t);
  return t;
}

std::string success(const Json& value) {
  // Non-finite numbers are dumped as null by the serializer; that would
  // pass silently, so the entry points must refuse them before this point.
  // A text that is not UTF-8 is answered with replacement characters.
  return Json{{"ok", true}, {"value", value}}.dump(-1, ' ', false, Json::error_handler_t::replace);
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

namespace {

// The sentence for an exception whose type says what went wrong; none for a
// fault of ours.
std::optional<std::string> knownMessage(const std::exception& e) {
  if (const auto* refusal = dynamic_cast<const UserError*>(&e)) return refusal->what();
  if (dynamic_cast<const Json::exception*>(&e)) return BAD_REQUEST;
  if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e))
    return OUT_OF_MEMORY;
  return std::nullopt;
}

}  // namespace

std::string userMessage(const std::exception& e) { return knownMessage(e).value_or(INTERNAL); }

std::string reportedMessage(const std::exception& e) {
  if (auto message = knownMessage(e)) return *message;
  std::cerr << "engine internal fault: " << e.what() << std::endl;
  return INTERNAL;
}

std::string outOfMemoryAnswer() { return failure(OUT_OF_MEMORY); }

const EntryTable& entries() {
  static const EntryTable table = buildTable();
  return table;
}

const TextEntryTable& textEntries() {
  static const TextEntryTable table = buildTextTable();
  return table;
}

std::vector<double>& answerNumbers() {
  static std::vector<double> numbers;
  return numbers;
}

std::string& answerText() {
  static std::string text;
  return text;
}

const BytesEntryTable& bytesEntries() {
  static const BytesEntryTable table = buildBytesTable();
  return table;
}

namespace {

std::string unknownEntry(const std::string& name) {
  return failure("未知的引擎入口：" + (isUtf8(name) ? name : "?"));
}

// Every failure inside `answer` comes back as {"ok":false,"message":...}.
template <class Answer>
std::string guarded(Answer answer) {
  try {
    return answer();
  } catch (const Json::parse_error&) {
    return failure(NOT_JSON);
  } catch (const std::exception& e) {
    return failure(reportedMessage(e));
  } catch (...) {
    std::cerr << "engine internal fault: a thrown value that is no exception" << std::endl;
    return failure(INTERNAL);
  }
}

Json argsOf(const std::string& argsJson) { return argsJson.empty() ? Json::object() : Json::parse(argsJson); }

// The same value with every text moved, not copied.
Json movedPlain(nesting::OrderedJson&& v) {
  if (v.is_string()) return Json(std::move(v.get_ref<std::string&>()));
  if (v.is_array()) {
    Json out = Json::array();
    for (auto& e : v) out.push_back(movedPlain(std::move(e)));
    return out;
  }
  if (v.is_object()) {
    Json out = Json::object();
    for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = movedPlain(std::move(it.value()));
    return out;
  }
  return Json(v);
}

// A request carrying a project file: the general reader grows its own copy
// of a long text a character at a time, several times the file at its peak;
// this one takes the text once, at its size.
Json projectArgsOf(const std::string& argsJson) {
  if (argsJson.empty()) return Json::object();
  try {
    return movedPlain(
        nesting::parseJsJson(argsJson, {MAX_PROJECT_REQUEST, 64, SIZE_MAX, argsJson.size() + (1u << 20)}));
  } catch (const nesting::JsJsonError& e) {
    throw RequestError(e.kind == nesting::JsJsonError::TooMany ? BAD_REQUEST : NOT_JSON);
  }
}

}  // namespace

std::string callEntry(const std::string& name, const std::string& argsJson) {
  answerNumbers().clear();
  answerText().clear();
  return guarded([&] {
    const auto text = textEntries().find(name);
    auto it = entries().find(name);
    if (it == entries().end() && text == textEntries().end()) return unknownEntry(name);
    if (carriesProject(name) && argsJson.size() > MAX_PROJECT_REQUEST)
      return failure(nesting::PROJECT_TOO_LARGE);
    const Json args = carriesProject(name) ? projectArgsOf(argsJson) : argsOf(argsJson);
    if (text != textEntries().end()) {
      std::string answer = "{\"ok\":true,\"value\":";
      text->second(args, answer);
      answer += '}';
      return answer;
    }
    return success(it->second(args));
  });
}

std::string callBytesEntry(const std::string& name, const std::string& argsJson, std::string bytes) {
  return guarded([&] {
    const auto it = bytesEntries().find(name);
    if (it == bytesEntries().end()) return unknownEntry(name);
    return success(it->second(argsOf(argsJson), std::move(bytes)));
  });
}

std::string callEntryText(const std::string& name, const std::string& argsJson) {
  const auto it = entries().find(name);
  if (it == entries().end() || carriesProject(name)) return callEntry(name, argsJson);
  return guarded([&] {
    Json value = it->second(argsOf(argsJson));
    if (!value.is_string() || !isUtf8(value.get_ref<const std::string&>())) return success(value);
    return "=" + value.get_ref<const std::string&>();
  });
}

}  // namespace sm::api
