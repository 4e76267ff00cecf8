// What the command line takes from outside: numbers read strictly, files read
// within a size limit. Refusals are sentences for the user, never a library's.
#pragma once

#include <optional>
#include <string>

namespace sm::cli {

// Plain decimal text only ("12", "-0.5", "1e3"): no hex, no inf or nan, no
// trailing characters, and the value must be finite.
std::optional<double> strictNumber(const std::string& text);

// A length in millimetres for an option: a strict number within the
// coordinate range, at least 0 unless negatives are allowed.
bool lengthOption(const std::string& text, double& out, bool allowNegative = false);

// The refusal for a bad number given to an option, e.g. "--gap".
std::string badNumberMessage(const std::string& option, const std::string& text);

inline constexpr const char* ARGS_NOT_UTF8 = "命令行参数不是有效的 UTF-8 文本";
inline constexpr const char* FILE_UNREADABLE = "无法读取文件：";
inline constexpr const char* NOT_PATHS_LAYOUT = "文件不是切割路径排版（须含 placed 零件列表）：";
inline constexpr const char* TEXT_NOT_UNICODE = "文件中的文本含有不成对的代理项，无法读取：";

// A refusal naming a file: the path as typed may carry line breaks or control
// bytes, so it is shown, never echoed.
std::string fileRefusal(const char* sentence, const std::string& path);

// A project file's bytes, refused by size before they are read; the engine's
// reader judges their text. On refusal `message` holds the sentence.
std::optional<std::string> readProjectFile(const std::string& path, std::string& message);

}  // namespace sm::cli
