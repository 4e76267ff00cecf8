#include "file_bytes.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ios>
#include <new>
#include <utility>

namespace sm::cli {
namespace {

constexpr size_t LARGE_PAGE = size_t{2} << 20;

// What the signal handler writes; set only while a guard lives.
const std::string* cutShortRefusal = nullptr;
struct sigaction formerBusAction {};

void onBusError(int) {
  if (cutShortRefusal) {
    const std::string& text = *cutShortRefusal;
    (void)!::write(STDERR_FILENO, text.data(), text.size());
    (void)!::write(STDERR_FILENO, "\n", 1);
  }
  _exit(1);
}

}  // namespace

FileBytes::FileBytes(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    throw std::ios_base::failure(path);
  }
  try {
    const auto size = static_cast<size_t>(st.st_size);
    if (!mapAll(fd, size)) readAll(fd, size, path);
  } catch (...) {
    close(fd);
    throw;
  }
  close(fd);
}

FileBytes::~FileBytes() {
  if (map_) munmap(map_, mapSize_);
}

// The page cache's own pages, put in place in one call: no fresh memory to
// clear and no fault a page, which on some virtual machines cost more than
// the read itself.
bool FileBytes::mapAll(int fd, size_t size) {
  if (size == 0) return false;
  void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (at == MAP_FAILED) return false;
  map_ = at;
  mapSize_ = size;
  data_ = static_cast<char*>(at);
  size_ = size;
  return true;
}

// Where the file cannot be mapped: one read into large pages (8 pages for a
// 16 MB drawing against 4,096 small ones).
void FileBytes::readAll(int fd, size_t size, const std::string& path) {
  if (size == 0) return;
  // One large page more than needed, so the bytes can start on a boundary.
  const size_t whole = (size + LARGE_PAGE - 1) / LARGE_PAGE * LARGE_PAGE;
  mapSize_ = whole + LARGE_PAGE;
  if (mapSize_ < size) throw std::bad_alloc();
  map_ = mmap(nullptr, mapSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map_ == MAP_FAILED) {
    map_ = nullptr;
    throw std::bad_alloc();
  }
  const auto at = (reinterpret_cast<uintptr_t>(map_) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
  data_ = reinterpret_cast<char*>(at);
  madvise(data_, whole, MADV_HUGEPAGE);  // a hint: small pages work too
  while (size_ < size) {
    const ssize_t n = read(fd, data_ + size_, size - size_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::ios_base::failure(path);
    if (n == 0) break;  // the file shrank while being read
    size_ += static_cast<size_t>(n);
  }
}

CutShortGuard::CutShortGuard(std::string refusal) : refusal_(std::move(refusal)) {
  cutShortRefusal = &refusal_;
  struct sigaction action {};
  action.sa_handler = onBusError;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &formerBusAction);
}

CutShortGuard::~CutShortGuard() {
  sigaction(SIGBUS, &formerBusAction, nullptr);
  cutShortRefusal = nullptr;
}

}  // namespace sm::cli
