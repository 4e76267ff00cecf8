/*
 * Turns a save command into a checked file name, a Save As request and a write of the bytes.
 * save_file_with_dialog runs save_dialog_request, which checks the name's bytes and maps its
 * extension to a label through kFileKinds, then passes the request to the injected dialog. A
 * chosen path is checked as UTF-8 and written by write_file_replacing through a temporary file in
 * the target's folder that is renamed over the target. A cancel answers nothing; a dialog failure
 * shows its code as 8 hex digits.
 */
#include "save_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "../text_checks.hpp"

namespace ovsm {
namespace {

// Counted in bytes, not characters: a name of 60 three-byte UTF-8 characters already reaches the
// limit.
constexpr size_t kNameMaxBytes = 180;
constexpr std::string_view kForbiddenNameChars = "\\/:*?\"<>|\r\n";

// Lower-case extensions without the dot; the three program extensions share one label.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kFileKinds{{
    {"nc", "设备程序"},
    {"txt", "设备程序"},
    {"gcode", "设备程序"},
    {"json", "排版工程"},
    {"pdf", "PDF 作业单"},
    {"svg", "SVG 图纸"},
    {"dxf", "DXF 图纸"},
}};

std::string errno_text(int code) { return std::strerror(code); }

// The file that a path names after following symbolic links, so replacing it
// keeps the link and writes where the user's file really is.
std::string resolved_target(const std::string& path) {
  // realpath fails when the file does not exist yet, so a new file is written at the path as
  // given.
  char real[PATH_MAX];
  return realpath(path.c_str(), real) ? std::string(real) : path;
}

// A file being replaced keeps its permission bits; a new file gets 0666 less the umask, e.g. 0644
// under umask 022.
mode_t mode_for_new_file(const std::string& target) {
  struct stat st {};
  if (stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  // The umask can only be read by setting it, so it is set to 0 and restored at once.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Loops over partial writes and retries EINTR; a write of 0 bytes counts as failure so the loop
// cannot spin forever.
bool write_all(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string save_start_folder(const std::string& last_saved_path, const std::string& documents,
                              const std::string& home,
                              const std::function<bool(const std::string&)>& is_folder) {
  // "/a/b.dxf" gives "/a", "/x.dxf" gives "/", and a path with no slash goes straight to the
  // documents folder.
  const auto slash = last_saved_path.rfind('/');
  if (slash != std::string::npos) {
    const std::string folder = slash == 0 ? "/" : last_saved_path.substr(0, slash);
    if (is_folder(folder)) return folder;
  }
  if (!documents.empty() && is_folder(documents)) return documents;
  return home;
}

std::optional<std::string> file_kind_label(std::string_view extension) {
  const std::string lower = ascii_lower(extension);
  for (const auto& [ext, label] : kFileKinds)
    if (ext == lower) return std::string(label);
  return std::nullopt;
}

Result<SaveDialogRequest> save_dialog_request(std::string_view name) {
  if (name.empty() || name.size() > kNameMaxBytes ||
      name.find_first_of(kForbiddenNameChars) != std::string_view::npos)
    return Result<SaveDialogRequest>::fail("文件名不合法");
  // The last dot decides: "a.tar.gz" checks "gz", and "name." yields an empty extension that is
  // refused as unsupported.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return Result<SaveDialogRequest>::fail("文件名缺少格式后缀");
  const std::string extension = ascii_lower(name.substr(dot + 1));
  const auto label = file_kind_label(extension);
  if (!label) return Result<SaveDialogRequest>::fail("不支持的导出文件格式");
  return Result<SaveDialogRequest>::ok(
      SaveDialogRequest{"保存沃岚钣金导出文件", std::string(name), *label, extension, "所有文件"});
}

std::optional<std::string> write_file_replacing(const std::string& path, const Bytes& bytes) {
  const std::string target = resolved_target(path);
  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  // The temporary file sits beside the target so that rename stays on one filesystem and replaces
  // the target in one step.
  std::string temp = folder + ".ovsm-save-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return errno_text(errno);
  int failure = 0;
  // Only the first errno is kept; fsync makes the bytes reach disk before the rename can expose
  // them under the target's name.
  if (fchmod(fd, mode_for_new_file(target)) != 0 || !write_all(fd, bytes) || fsync(fd) != 0) failure = errno;
  if (close(fd) != 0 && !failure) failure = errno;
  if (!failure && rename(temp.c_str(), target.c_str()) != 0) failure = errno;
  // On any failure the temporary file is removed and the target keeps its old content.
  if (failure) {
    unlink(temp.c_str());
    return errno_text(failure);
  }
  return std::nullopt;
}

Outcome save_file_with_dialog(const std::string& name, const Bytes& bytes, const SaveDialog& dialog) {
  auto request = save_dialog_request(name);
  if (!request) return Outcome::error(request.error);
  const SaveDialogAnswer answer = dialog(*request.value);
  if (answer.kind == SaveDialogAnswer::Kind::Cancelled) return Outcome::none();
  if (answer.kind == SaveDialogAnswer::Kind::Failed) {
    char code[9];
    std::snprintf(code, sizeof code, "%08X", answer.failure);
    return Outcome::error(std::string("打开保存窗口失败（0x") + code + "）");
  }
  if (!is_valid_utf8(answer.path)) return Outcome::error("保存路径编码无效");
  if (auto failure = write_file_replacing(answer.path, bytes))
    return Outcome::error("写入文件失败：" + *failure);
  // Answers the path the user chose, not the resolved target.
  return Outcome::value(answer.path);
}

}  // namespace ovsm
