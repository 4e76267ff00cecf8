// The engine boundary: every entry point takes JSON and answers JSON,
// {"ok":true,"value":...} or {"ok":false,"message":"..."}. Shared by the
// WebAssembly binding and the native command-line front end.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sheetmetal/user_error.hpp"

namespace sm::api {

using Json = nlohmann::json;
using Entry = Json (*)(const Json& args);
using EntryTable = std::map<std::string, Entry>;

// Entries whose answers can be large write their value's JSON text onto the
// answer themselves, so it never exists as a tree and a text at once.
using TextEntry = void (*)(const Json& args, std::string& answer);
using TextEntryTable = std::map<std::string, TextEntry>;

// A request the boundary itself refuses (a missing or malformed argument).
struct RequestError : UserError {
  using UserError::UserError;
};

// The sentence a user sees for an exception, decided by its type: a UserError
// passes as it is; a malformed request and exhausted memory get our own
// sentences; anything else is a fault of ours and gets the one generic
// sentence, never a library's text.
std::string userMessage(const std::exception& e);
// The same, first writing an internal fault's cause to the engine's log
// (standard error; the browser's console in the page).
std::string reportedMessage(const std::exception& e);

// Never throws: any failure becomes {"ok":false,"message":...}.
std::string callEntry(const std::string& name, const std::string& argsJson);
// The same, but a value that is text comes as "=" and the text itself, so a
// long text (a saved draft) is not escaped and unescaped on its way.
std::string callEntryText(const std::string& name, const std::string& argsJson);

// Long calls report how far they have come as JSON text; answering false
// asks the call to stop (each such entry says what a stop leaves behind).
using Progress = std::function<bool(const std::string& reportJson)>;
std::string callEntry(const std::string& name, const std::string& argsJson, const Progress& progress);

// The report sink of the call under way: empty unless the caller gave one.
const Progress& currentProgress();

// Entries that take a file's bytes besides their arguments: the bytes cross
// as they are (a typed array on the page), never as JSON text.
using BytesEntry = Json (*)(const Json& args, std::string bytes);
using BytesEntryTable = std::map<std::string, BytesEntry>;

// The engine's out-of-memory refusal, as callEntry answers it.
std::string outOfMemoryAnswer();

// Never throws, like callEntry.
std::string callBytesEntry(const std::string& name, const std::string& argsJson, std::string bytes);

// Numbers an entry answers beside its JSON (a rolled view's points), kept
// until the next call; the binding hands them to the page as a typed array.
std::vector<double>& answerNumbers();
// A long text an entry answers beside its JSON (a figure's markup), kept until
// the next call: never escaped into the answer and parsed back out.
std::string& answerText();

const EntryTable& entries();
const TextEntryTable& textEntries();
const BytesEntryTable& bytesEntries();

// Each area adds its entry points in its own entries_<area>.cpp.
void addCoreEntries(EntryTable& t);
void addKernelEntries(EntryTable& t);
void addSheetEntries(EntryTable& t);
void addSheetPathEntries(EntryTable& t);
void addGeometryEntries(EntryTable& t);
void addKernelHelperEntries(EntryTable& t);
void addElbowEntries(EntryTable& t);
void addBoxEntries(EntryTable& t);
void addCatalogueEntries(EntryTable& t);
void addNestingEntries(EntryTable& t);
void addDocumentsEntries(EntryTable& t);
void addDrawingEntries(EntryTable& t);
void addDxfEntries(EntryTable& t);
void addDxfTextEntries(TextEntryTable& t);
void addDxfHandleEntries(EntryTable& t);
void addDxfHandleTextEntries(TextEntryTable& t);
void addDrawingTextEntries(TextEntryTable& t);
void addDxfBytesEntries(BytesEntryTable& t);
void addMachineEntries(EntryTable& t);
void addMachineTextEntries(TextEntryTable& t);
void addEditingEntries(EntryTable& t);
void addSessionEntries(EntryTable& t);
void addDraftTextEntries(EntryTable& t);
void addPreviewCheckEntries(EntryTable& t);
void addSessionBytesEntries(BytesEntryTable& t);
void addOutlineEntries(EntryTable& t);
void addOutlineBytesEntries(BytesEntryTable& t);
void addNestingBytesEntries(BytesEntryTable& t);

}  // namespace sm::api
