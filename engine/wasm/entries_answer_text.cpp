/*
 * Appends JSON onto an answer in place, compact and with UTF-8 kept: whole values go through the
 * library's serializer, valid UTF-8 strings through appendJsonText.
 */
#include "answer_text.hpp"
#include "sheetmetal/json_text.hpp"
#include "sheetmetal/utf8_text.hpp"

namespace sm::api {

void appendJson(std::string& out, const Json& value) {
  nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                            Json::error_handler_t::replace);
  writer.dump(value, false, false, 0);
}

void appendJsonString(std::string& out, std::string_view s) {
  // Invalid UTF-8 takes the serializer's path, so its replacement characters match those of a
  // dumped answer.
  if (!isUtf8(s)) {
    appendJson(out, Json(std::string(s)));
    return;
  }
  appendJsonText(out, s);
}

}  // namespace sm::api
