// A file's bytes for a single read-through: mapped from the page cache where
// the system allows it, else read into memory asked for in large pages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sm::cli {

class FileBytes {
 public:
  // Throws std::ios_base::failure when the file cannot be read, std::bad_alloc
  // when it does not fit in memory.
  explicit FileBytes(const std::string& path);
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  std::string_view bytes() const { return {data_, size_}; }

 private:
  bool mapAll(int fd, size_t size);
  void readAll(int fd, size_t size, const std::string& path);

  void* map_ = nullptr;
  size_t mapSize_ = 0;
  char* data_ = nullptr;
  size_t size_ = 0;
};

// While one lives, a mapped file cut short by someone else ends the process
// with `refusal` on the error stream and exit code 1, not a crash. Nothing may
// have been written to the standard output meanwhile. One at a time.
class CutShortGuard {
 public:
  explicit CutShortGuard(std::string refusal);
  ~CutShortGuard();
  CutShortGuard(const CutShortGuard&) = delete;
  CutShortGuard& operator=(const CutShortGuard&) = delete;

 private:
  std::string refusal_;
};

}  // namespace sm::cli
