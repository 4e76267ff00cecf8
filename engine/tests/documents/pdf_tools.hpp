// Test helpers: a zlib stream without a compressor (stored blocks) and the
// outside PDF tools (qpdf, poppler) run on a written file.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../temp_folder.hpp"

namespace sm::documents::testing {

using Bytes = std::vector<std::uint8_t>;

// zlib format (RFC 1950) around stored deflate blocks: a valid FlateDecode stream.
inline Bytes zlibStored(const Bytes& raw) {
  Bytes out{0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    const bool last = at + n == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(n & 255);
    out.push_back(n >> 8);
    out.push_back(~n & 255);
    out.push_back((~n >> 8) & 255);
    out.insert(out.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
  } while (at < raw.size());
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  const std::uint32_t adler = b << 16 | a;
  for (int s = 24; s >= 0; s -= 8) out.push_back(adler >> s & 255);
  return out;
}

// A grey page with a dark frame and a diagonal, so a renderer has something to show.
inline Bytes greyPattern(int w, int h) {
  Bytes px(static_cast<std::size_t>(w) * h, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x < 20 || y < 20 || x >= w - 20 || y >= h - 20 || std::abs(x * h / w - y) < 4) px[y * w + x] = 30;
  return px;
}

struct ToolRun {
  int rc;
  std::string out, err;
};

inline std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline std::string tempPath(const std::string& name) {
  return (sm::testing::processTempFolder() / name).string();
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Arguments are our own fixed file names, never outside text.
inline ToolRun runTool(const std::string& command) {
  const std::string out = tempPath("tool.out"), err = tempPath("tool.err");
  const int status = std::system((command + " >" + out + " 2>" + err).c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

}  // namespace sm::documents::testing
