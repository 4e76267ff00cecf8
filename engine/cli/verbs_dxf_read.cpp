// read-dxf <file>: the file's bytes decoded as the page decodes them, through
// the DXF reader; prints the document, or the refusal on the error stream
// with exit code 1.
#include <iconv.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <new>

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

std::string fileText(std::string bytes) {
  const sheet::DxfTextEncoding enc = sheet::dxfTextEncoding(bytes);
  if (enc.encoding.empty()) return bytes;
  if (enc.encoding == "utf-8") {
    sheet::requireDxfUtf8(bytes, enc.codePage);
    return bytes;
  }
  return decodeWith(enc.encoding, bytes, enc.codePage);
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!in || ec) throw std::ios_base::failure(path);
  std::string bytes(size, '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) throw std::ios_base::failure(path);
  return bytes;
}

int readDxfVerb(const Args& args) {
  if (args.size() != 1) return std::cerr << "usage: sheetmetal-cli read-dxf <file>\n", 2;
  std::string bytes;
  try {
    bytes = fileBytes(args[0]);
  } catch (const std::bad_alloc&) {
    return std::cerr << TOO_LARGE << "\n", 1;
  } catch (const std::exception&) {
    return std::cerr << "无法读取文件：" << args[0] << "\n", 1;
  }
  try {
    const sheet::DxfDocument doc = sheet::parseDxfR12(fileText(std::move(bytes)));
    sheet::writeDxfDocumentJson(doc, [](std::string_view piece) { std::cout << piece; });
    std::cout << "\n";
    return 0;
  } catch (const std::bad_alloc&) {
    std::cerr << TOO_LARGE << "\n";
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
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
