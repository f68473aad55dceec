#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace kxfuzz {
namespace {

void RemoveWorkDir() {
  std::error_code ec;
  std::filesystem::remove_all(WorkDir(), ec);
}

}  // namespace

const std::string& WorkDir() {
  static const std::string dir = [] {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kxw_fuzz_" + std::to_string(getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string();
  }();
  // Registered after dir is made, so it runs before dir is destroyed.
  static const bool removed = std::atexit(RemoveWorkDir) == 0;
  (void)removed;
  return dir;
}

void QuietOutput() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return;
  // stdio's stderr is pointed at the null device as well; descriptor 2 stays open.
  if (FILE* null = std::fopen("/dev/null", "w")) stderr = null;
}

std::string WriteWorkFile(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = WorkDir() + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();  // the work folder is gone: nothing can be tested
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  return path;
}

}  // namespace kxfuzz
