/*
 * Routes a named command call to one CommandBodies function and answers it exactly once.
 * dispatch_command picks the command by name and answers false for an unknown name, leaving that
 * case to its caller. run reads the arguments through ArgumentReader, which answers any refusal
 * itself, so run's flag tells dispatch_command whether to answer the body's Outcome. answer_json
 * gives the JSON form of an Outcome.
 */
#include "dispatcher.hpp"

#include <cmath>
#include <optional>
#include <string>

namespace ovsm {
namespace {

using nlohmann::json;

enum class Command {
  SaveFile,
  SecureGet,
  SecureSet,
  DeviceIdV2,
  SecureDelete,
  DevicePublicKey,
  SignDeviceChallenge
};

// Switches on the name's length first and compares only the names of that length; any other name
// answers nothing.
std::optional<Command> select_command(std::string_view name) {
  switch (name.size()) {
    case 9:
      if (name == "save_file") return Command::SaveFile;
      break;
    case 10:
      if (name == "secure_get") return Command::SecureGet;
      if (name == "secure_set") return Command::SecureSet;
      break;
    case 12:
      if (name == "device_id_v2") return Command::DeviceIdV2;
      break;
    case 13:
      if (name == "secure_delete") return Command::SecureDelete;
      break;
    case 17:
      if (name == "device_public_key") return Command::DevicePublicKey;
      break;
    case 21:
      if (name == "sign_device_challenge") return Command::SignDeviceChallenge;
      break;
  }
  return std::nullopt;
}

// How the JSON reader names a value of the wrong type.
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case json::value_t::string:
      return "string " + v.dump();
    case json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

// 28.0 passes; 28.5, -1.0 and 256.0 do not.
bool wholeByte(double v) { return v >= 0 && v <= 255 && v == std::floor(v); }

// Reads one argument; on failure answers the rejection and gives nothing.
class ArgumentReader {
 public:
  // Holds a reference, so the call must outlive the reader.
  ArgumentReader(const CommandCall& call) : call_(call) {}

  std::optional<std::string> text(const char* key) {
    const json* v = find(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) return reject(key, "invalid type: " + describe(*v) + ", expected a string");
    return v->get<std::string>();
  }

  std::optional<Bytes> bytes(const char* key) {
    const json* v = find(key);
    if (!v) return std::nullopt;
    if (!v->is_array()) return reject(key, "invalid type: " + describe(*v) + ", expected a sequence");
    Bytes out;
    out.reserve(v->size());
    for (const json& item : *v) {
      // A page's numbers carry no integer type: 28.0 is the byte 28.
      if (item.is_number_float() && wholeByte(item.get<double>())) {
        out.push_back(static_cast<std::uint8_t>(item.get<double>()));
        continue;
      }
      // A float that is not a whole byte fails here too and is named as a floating point value.
      if (!item.is_number_integer()) return reject(key, "invalid type: " + describe(item) + ", expected u8");
      // Rejects unsigned values above 255 and negative signed values, so 300 and -1 are both
      // refused as out of range for u8.
      if (item.is_number_unsigned() ? item.get<std::uint64_t>() > 255 : item.get<std::int64_t>() < 0)
        return reject(key, "invalid value: integer `" + item.dump() + "`, expected u8");
      out.push_back(static_cast<std::uint8_t>(item.get<std::int64_t>()));
    }
    return out;
  }

 private:
  // Arguments that are not an object are treated like a missing key; either way the refusal is
  // answered here.
  const json* find(const char* key) {
    if (call_.args.is_object()) {
      const auto it = call_.args.find(key);
      if (it != call_.args.end()) return &*it;
    }
    reject(key, "command " + std::string(call_.name) + " missing required key " + key);
    return nullptr;
  }

  // Returns nullopt so the accessors can return the rejection directly as their empty answer.
  std::nullopt_t reject(const char* key, const std::string& reason) {
    call_.answer(Outcome::error("invalid args `" + std::string(key) + "` for command `" +
                                std::string(call_.name) + "`: " + reason));
    return std::nullopt;
  }

  const CommandCall& call_;
};

// Arguments are read in order and the first refusal stops the command: save_file with a bad name
// never reads bytes or mime.
Outcome run(Command command, ArgumentReader& read, const CommandBodies& bodies, bool& answered) {
  answered = true;
  switch (command) {
    case Command::DeviceIdV2:
      return bodies.device_id_v2();
    case Command::DevicePublicKey:
      return bodies.device_public_key();
    case Command::SignDeviceChallenge:
      if (auto message = read.text("message")) return bodies.sign_device_challenge(*message);
      break;
    case Command::SecureGet:
      if (auto key = read.text("key")) return bodies.secure_get(*key);
      break;
    case Command::SecureSet:
      if (auto key = read.text("key"))
        if (auto value = read.text("value")) return bodies.secure_set(*key, *value);
      break;
    case Command::SecureDelete:
      if (auto key = read.text("key")) return bodies.secure_delete(*key);
      break;
    case Command::SaveFile:
      if (auto name = read.text("name"))
        if (auto bytes = read.bytes("bytes"))
          if (auto mime = read.text("mime")) return bodies.save_file(*name, *bytes, *mime);
      break;
  }
  answered = false;  // an argument was refused, and the refusal already answered
  return Outcome::none();
}

}  // namespace

std::string unknown_command_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

std::string answer_json(const Outcome& outcome) {
  json answer;
  // ok is true for both a value and nothing: an error "x" gives {"ok":false,"e":"x"}, nothing
  // gives {"ok":true,"v":null}.
  answer["ok"] = outcome.kind != Outcome::Kind::Error;
  if (outcome.kind == Outcome::Kind::Error)
    answer["e"] = outcome.text;
  else
    answer["v"] = outcome.kind == Outcome::Kind::Text ? json(outcome.text) : json(nullptr);
  // The replace handler writes invalid UTF-8 as U+FFFD instead of throwing, so the answer is
  // always produced.
  return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Answers true once the name is known, whether the body ran or a refusal already answered the
// call.
bool dispatch_command(const CommandCall& call, const CommandBodies& bodies) {
  const auto command = select_command(call.name);
  if (!command) return false;
  ArgumentReader read(call);
  bool ran = false;
  const Outcome outcome = run(*command, read, bodies, ran);
  if (ran) call.answer(outcome);
  return true;
}

}  // namespace ovsm
