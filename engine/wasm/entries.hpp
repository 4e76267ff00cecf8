// The engine boundary: every entry point takes JSON and answers JSON,
// {"ok":true,"value":...} or {"ok":false,"message":"..."}. Shared by the
// WebAssembly binding and the native command-line front end.
#pragma once

#include <exception>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace sm::api {

using Json = nlohmann::json;
using Entry = Json (*)(const Json& args);
using EntryTable = std::map<std::string, Entry>;

// Entries whose answers can be large write their value's JSON text onto the
// answer themselves, so it never exists as a tree and a text at once.
using TextEntry = void (*)(const Json& args, std::string& answer);
using TextEntryTable = std::map<std::string, TextEntry>;

// The sentence a user sees for an exception: the engine's own refusals are
// Chinese sentences and pass; any other text comes from a library and is
// replaced by a sentence of ours.
std::string userMessage(const std::exception& e);

// Never throws: any failure becomes {"ok":false,"message":...}.
std::string callEntry(const std::string& name, const std::string& argsJson);

// Numbers an entry answers beside its JSON (a rolled view's points), kept
// until the next call; the binding hands them to the page as a typed array.
std::vector<double>& answerNumbers();

const EntryTable& entries();
const TextEntryTable& textEntries();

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
void addMachineEntries(EntryTable& t);
void addEditingEntries(EntryTable& t);
void addSessionEntries(EntryTable& t);

}  // namespace sm::api
