// read-dxf <file>: the file's bytes decoded as the page decodes them, through
// the DXF reader; prints the document, or the refusal on the error stream
// with exit code 1.
#include <iconv.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <vector>

#include "../wasm/entries.hpp"
#include "cli_input.hpp"
#include "file_bytes.hpp"
#include "sheetmetal/sheet/dxf_reader_json.hpp"
#include "verbs.hpp"

namespace sm::cli {
namespace {

constexpr const char* TOO_LARGE = "DXF 文件过大，内存不足以读取；请拆分图纸后再导入";
constexpr std::string_view BOM = "\xEF\xBB\xBF";

// iconv's names for the decoders the page's browser uses: each WHATWG
// decoder is the wider code page its label stands for.
const char* iconvName(const std::string& encoding) {
  static const std::map<std::string, std::string> names = [] {
    std::map<std::string, std::string> m{
        {"gbk", "GB18030"}, {"shift_jis", "WINDOWS-31J"}, {"euc-kr", "CP949"}, {"big5", "BIG5-HKSCS"}};
    for (int n = 1250; n <= 1258; ++n) m["windows-" + std::to_string(n)] = "CP" + std::to_string(n);
    return m;
  }();
  return names.at(encoding).c_str();
}

// Strict: any byte sequence the code page does not hold is refused.
std::string decodeWith(const std::string& encoding, std::string_view bytes, const std::string& codePage) {
  if (bytes.substr(0, BOM.size()) == BOM) bytes.remove_prefix(BOM.size());
  iconv_t cd = iconv_open("UTF-8", iconvName(encoding));
  if (cd == reinterpret_cast<iconv_t>(-1)) throw sheet::GeometryError(sheet::dxfEncodingMismatch(codePage));
  std::string out(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* to = out.data();
  size_t toLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<size_t>(-1)) continue;
    if (errno != E2BIG) {
      iconv_close(cd);
      throw sheet::GeometryError(sheet::dxfEncodingMismatch(codePage));
    }
    const size_t used = to - out.data();
    out.resize(out.size() * 2);
    to = out.data() + used;
    toLeft = out.size() - used;
  }
  iconv_close(cd);
  out.resize(to - out.data());
  return out;
}

// The text the reader takes: the file's own bytes unless a code page must be
// decoded, then the decoded copy in `decoded`.
std::string_view fileText(std::string_view bytes, std::string& decoded) {
  const sheet::DxfTextEncoding enc = sheet::dxfTextEncoding(bytes);
  if (enc.encoding.empty()) return bytes;
  if (enc.encoding == "utf-8") return sheet::requireDxfUtf8(bytes, enc.codePage);
  decoded = decodeWith(enc.encoding, bytes, enc.codePage);
  return decoded;
}

// Where the entities' text waits while the rest of the file is read: the
// answer opens with the annotations and must not be printed at all when the
// file is refused. An anonymous file costs no fresh pages of the process's
// own, which on some machines cost more than the read itself.
class Spool {
 public:
  Spool() : fd_(memfd_create("read-dxf", MFD_CLOEXEC)) {
    if (fd_ < 0) {
      FILE* f = std::tmpfile();
      fd_ = f ? dup(fileno(f)) : -1;
      if (f) std::fclose(f);
    }
    if (fd_ < 0) throw std::bad_alloc();
  }
  ~Spool() { close(fd_); }
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  void write(std::string_view piece) {
    while (!piece.empty()) {
      const ssize_t n = ::write(fd_, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::bad_alloc();
      piece.remove_prefix(static_cast<size_t>(n));
      size_ += static_cast<size_t>(n);
    }
  }

  // Everything spooled, onto the standard output.
  void sendToStdout() {
    std::fflush(stdout);
    off_t at = 0;
    while (static_cast<size_t>(at) < size_) {
      const ssize_t n = sendfile(STDOUT_FILENO, fd_, &at, size_ - static_cast<size_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return copyToStdout(static_cast<size_t>(at));
    }
  }

 private:
  // Where the kernel cannot send between these two files.
  void copyToStdout(size_t from) {
    char buffer[1 << 16];
    while (from < size_) {
      const ssize_t n = pread(fd_, buffer, std::min(sizeof buffer, size_ - from), static_cast<off_t>(from));
      if (n <= 0) return;
      std::fwrite(buffer, 1, static_cast<size_t>(n), stdout);
      from += static_cast<size_t>(n);
    }
    std::fflush(stdout);
  }

  int fd_;
  size_t size_ = 0;
};

// The answer in large writes.
void writeOut(std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); }

int readDxfVerb(const Args& args) {
  if (args.size() != 1) return std::cerr << "usage: sheetmetal-cli read-dxf <file>\n", 2;
  std::optional<FileBytes> file;
  try {
    file.emplace(args[0]);
  } catch (const std::bad_alloc&) {
    return std::cerr << TOO_LARGE << "\n", 1;
  } catch (const std::exception&) {
    return std::cerr << fileRefusal(FILE_UNREADABLE, args[0]) << "\n", 1;
  }
  try {
    Spool spool;
    sheet::DxfDocument doc;
    {
      const CutShortGuard guard(fileRefusal(FILE_UNREADABLE, args[0]));
      std::string decoded;
      const std::string_view text = fileText(file->bytes(), decoded);
      sheet::DxfEntityJsonItems items([&](std::string_view piece) { spool.write(piece); });
      doc = sheet::parseDxfR12(text, [&](sheet::SheetEntity&& e) { items.add(e); });
      items.flush();
    }
    // The document holds its own copies: the file is not read again.
    file.reset();
    sheet::writeDxfDocumentJson(doc, writeOut, [&] { spool.sendToStdout(); });
    writeOut("\n");
    std::fflush(stdout);
    return 0;
  } catch (const std::bad_alloc&) {
    std::cerr << TOO_LARGE << "\n";
  } catch (const std::exception& e) {
    std::cerr << api::reportedMessage(e) << "\n";
  }
  return 1;
}

}  // namespace

void addDxfReadVerbs(std::vector<Verb>& v) {
  v.push_back({"read-dxf",
               "read-dxf <file>            the DXF reader's document (decoded as the page decodes)",
               readDxfVerb});
}

}  // namespace sm::cli
