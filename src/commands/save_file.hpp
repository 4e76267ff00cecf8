// Saving an export: checks the suggested name and its extension, asks the user
// where to save through the platform's Save As dialog, and writes the bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "../command_bodies.hpp"

namespace ovsm {

struct SaveDialogRequest {
  std::string title;
  std::string suggested_name;     // exactly as the page gave it
  std::string filter_label;       // e.g. "DXF 图纸"
  std::string default_extension;  // lower-case, without the dot
  std::string all_files_label;
};

struct SaveDialogAnswer {
  enum class Kind { Chosen, Cancelled, Failed } kind = Kind::Cancelled;
  std::string path;           // Chosen: in the platform's file-name bytes
  std::uint32_t failure = 0;  // Failed: the platform's error code
};

using SaveDialog = std::function<SaveDialogAnswer(const SaveDialogRequest&)>;

// The words a file dialog shows for files with this extension (any case), e.g.
// "DXF 图纸", or nothing for a kind the program does not write.
std::optional<std::string> file_kind_label(std::string_view extension);

// The file-type label for a name's extension, or an error text, in the order
// the checks run (name, dot, extension).
Result<SaveDialogRequest> save_dialog_request(std::string_view name);

// Writes through a temporary file renamed into place, so a failed write never
// destroys the file being replaced. Answers the failure's description.
std::optional<std::string> write_file_replacing(const std::string& path, const Bytes& bytes);

// Where Save As opens: the folder of the last file saved while it still
// exists, else the user's documents folder, else home.
std::string save_start_folder(const std::string& last_saved_path, const std::string& documents,
                              const std::string& home,
                              const std::function<bool(const std::string&)>& is_folder);

Outcome save_file_with_dialog(const std::string& name, const Bytes& bytes, const SaveDialog& dialog);

}  // namespace ovsm
