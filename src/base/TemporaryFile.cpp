// Temporary files made with the standard library alone: a random name in the folder,
// opened only when no file has it ("x"), then removed while the file stays open.
#include "base/TemporaryFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>

namespace kx {

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

std::FILE* MakeTemporaryFile() {
  if (!kTemporaryFiles) return nullptr;
  std::string folder = TemporaryFolder();
  if (folder.back() != '/') folder += '/';
  static std::atomic<unsigned long> made{0};
  auto seed =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    seed ^= static_cast<unsigned long long>(std::random_device{}()) << 16;
  } catch (...) {
    // The clock and the count alone make the name.
  }
  std::mt19937_64 names(seed + ++made);
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "kxw-%016llx", static_cast<unsigned long long>(names()));
    const std::string path = folder + name;
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "w+bx");  // never a file that exists
    if (file == nullptr) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    if (std::remove(path.c_str()) == 0) return file;
    const int error = errno;
    std::fclose(file);
    std::remove(path.c_str());
    errno = error;
    return nullptr;
  }
  errno = EEXIST;
  return nullptr;
}

}  // namespace kx
