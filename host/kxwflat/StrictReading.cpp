// Reading a database file strictly read-only (KxDbMode::StrictlyReadOnly): when no program
// has the database open, SQLite reads the file as immutable, which takes no lock and
// makes no -wal or -shm file, so that a reader killed at any moment leaves the folder as
// it was. Only the database file itself is read then, so what is read is the database as
// it was when opened for as long as nothing writes the file; a program that opens it
// later writes its -wal file first and the database file only when it checkpoints. A
// descriptor of the file, opened before SQLite's, tells whether it was written since:
// the kernel updates a file's modification time before the bytes of a write become
// visible, so a read that saw any byte written since shows in the file's status after it.
// Where file times have the grain of the kernel's clock tick, a write within the tick of
// the one before keeps the times as they were: the file is marked only once its last
// write is older than any tick.
#include "Database.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kxwflat {
namespace {

#ifndef _WIN32
constexpr long long kNanoseconds = 1000000000LL;

// The status of the open file that a write changes.
bool MarkOf(int fd, FileMark* mark) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  mark->size = static_cast<long long>(st.st_size);
  mark->modified = static_cast<long long>(st.st_mtim.tv_sec) * kNanoseconds + st.st_mtim.tv_nsec;
  mark->changed = static_cast<long long>(st.st_ctim.tv_sec) * kNanoseconds + st.st_ctim.tv_nsec;
  return true;
}

// Longer than a clock tick of any kernel.
constexpr auto kSettle = std::chrono::milliseconds(50);

// How long to wait before the file's last write is older than kSettle.
std::chrono::nanoseconds UntilSettled(const FileMark& mark) {
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  const auto written = std::chrono::nanoseconds(std::max(mark.modified, mark.changed));
  // (A time ahead of the clock waits no longer than kSettle.)
  return std::clamp(
      written + kSettle - now, std::chrono::nanoseconds(0), std::chrono::nanoseconds(kSettle));
}

// A program has the database open, or left it with a journal to undo: its -wal, -shm or
// -journal file is beside it.
bool InUse(const std::string& path) {
  std::error_code ec;
  for (const char* side : {"-wal", "-shm", "-journal"}) {
    if (std::filesystem::exists(path + side, ec) || ec) return true;
  }
  return false;
}
#endif

}  // namespace

bool Database::WatchUnshared(const std::string& path) {
#ifndef _WIN32
  // The mark comes first: a write after it shows, however soon it follows.
  watchFd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  bool marked = watchFd_ >= 0 && MarkOf(watchFd_, &mark_);
  for (int wait = 0; marked && wait < 3 && UntilSettled(mark_).count() > 0; ++wait) {
    std::this_thread::sleep_for(UntilSettled(mark_));
    marked = MarkOf(watchFd_, &mark_);
  }
  if (marked && !InUse(path)) return true;
  EndWatch();
#else
  (void)path;
#endif
  return false;
}

void Database::EndWatch() {
#ifndef _WIN32
  if (watchFd_ >= 0) close(watchFd_);
#endif
  watchFd_ = -1;
}

bool Database::FileChanged() const {
#ifndef _WIN32
  if (watchFd_ < 0) return false;
  FileMark now;
  return !MarkOf(watchFd_, &now) || !(now == mark_);
#else
  return false;
#endif
}

}  // namespace kxwflat
