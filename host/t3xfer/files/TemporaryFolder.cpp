// The run's temporary files from the library's maker, named ones with mkstemp; the first
// failure to make or write one kept as an errno value.
#include "files/TemporaryFolder.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace t3xfer {
namespace {

// What the check of the folder writes: a page of the file system.
constexpr size_t kCheckBytes = size_t{4} << 10;
// The first failure: whether there is one (asked at every client), and under the mutex
// its errno value (0 when not known) and the folder it was met in.
std::atomic<bool> g_failed{false};
std::mutex g_mutex;
int g_error = 0;
std::string g_failedFolder;

}  // namespace

std::FILE* NewTemporaryFile() {
  std::FILE* file = kx::MakeTemporaryFile();
  if (file == nullptr) NoteTemporaryFailure(errno);
  return file;
}

kx::TemporaryFiles NotedTemporaryFiles() {
  return kx::TemporaryFiles{kx::MakeTemporaryFile, NoteTemporaryFailure};
}

int NewNamedTemporaryFile(const std::string& prefix, std::string* path) {
  const std::string folder = kx::TemporaryFolder();
  std::string pattern = folder;
  if (pattern.back() != '/') pattern += '/';
  pattern += prefix + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    NoteTemporaryFailure(errno);
    return -1;
  }
  *path = name.data();
  return fd;
}

bool WriteTemporary(int fd, const void* data, size_t size, off_t at) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = pwrite(fd, bytes, size, at);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that takes nothing without an error is a full disk.
      NoteTemporaryFailure(written < 0 ? errno : ENOSPC);
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
    at += written;
  }
  return true;
}

void NoteTemporaryFailure(int error) {
  const std::lock_guard<std::mutex> lock(g_mutex);
  if (g_failed) return;
  g_error = error;
  g_failedFolder = kx::TemporaryFolder();
  g_failed = true;
}

bool TemporaryFailed() { return g_failed; }

std::string TemporaryFailure() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_failed) return "";
  return "cannot write temporary files in " + g_failedFolder + ": " +
         (g_error != 0 ? std::strerror(g_error) : "a write failed");
}

void ForgetTemporaryFailure() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  g_failed = false;
}

bool CheckTemporaryFolder(std::string* error) {
  std::FILE* file = NewTemporaryFile();
  const std::vector<char> bytes(kCheckBytes, '\0');
  const bool written =
      file != nullptr && WriteTemporary(fileno(file), bytes.data(), bytes.size(), 0);
  if (file != nullptr) std::fclose(file);
  if (!written) *error = TemporaryFailure();
  return written;
}

}  // namespace t3xfer
