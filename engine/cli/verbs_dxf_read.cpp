// read-dxf <file>: the file as strict UTF-8 through the DXF reader; prints the
// document, or the refusal on the error stream with exit code 1.
#include <fstream>
#include <iostream>
#include <new>

#include "sheetmetal/sheet/dxf_document_stream.hpp"
#include "verbs.hpp"

namespace sm::cli {
namespace {

// The file in one read where its size is known, else (a pipe) in large
// pieces: a character iterator, or growing the text piece by piece, costs
// more than the reader.
std::string wholeFile(std::ifstream& in) {
  constexpr size_t CHUNK = 1 << 20;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.clear();
  in.seekg(0, std::ios::beg);
  in.clear();
  std::string bytes;
  size_t piece = size > 0 ? static_cast<size_t>(size) + 1 : CHUNK;
  while (in) {
    const size_t had = bytes.size();
    bytes.resize(had + piece);
    in.read(bytes.data() + had, static_cast<std::streamsize>(piece));
    bytes.resize(had + static_cast<size_t>(in.gcount()));
    piece = CHUNK;
  }
  return bytes;
}

int readDxfVerb(const Args& args) {
  if (args.size() != 1) return std::cerr << "usage: sheetmetal-cli read-dxf <file>\n", 2;
  std::ifstream in(args[0], std::ios::binary);
  if (!in) return std::cerr << "无法读取文件：" << args[0] << "\n", 1;
  try {
    const std::string bytes = wholeFile(in);
    const sheet::DxfDocument doc = sheet::parseDxfR12(sheet::requireDxfUtf8(bytes));
    sheet::writeDxfDocumentJson(std::cout, doc);
    std::cout << "\n";
    return 0;
  } catch (const std::bad_alloc&) {
    std::cerr << "DXF 文件过大，内存不足以读取；请拆分图纸后再导入\n";
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
  }
  return 1;
}

}  // namespace

void addDxfReadVerbs(std::vector<Verb>& v) {
  v.push_back(
      {"read-dxf", "read-dxf <file>            the DXF reader's document (strict UTF-8)", readDxfVerb});
}

}  // namespace sm::cli
