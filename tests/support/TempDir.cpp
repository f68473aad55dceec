/*
 * Creates a folder in the system's temporary directory, writes files into it and deletes the whole
 * tree when the TempDir goes; ReadFile stands apart and takes any path.
 */
#include "TempDir.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace kxtest {
namespace {

constexpr int kTempDirAttempts = 100;

}  // namespace

// A random name that no other folder has: create_directory fails for one that exists.
TempDir::TempDir() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; attempt < kTempDirAttempts; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "kxtest-%08x", static_cast<unsigned>(random()));
    // False means the name is taken and another is tried; any other failure, such as a missing
    // base folder, throws at once.
    if (std::filesystem::create_directory(base / name)) {
      path_ = base / name;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // The error_code overloads report filesystem errors without throwing, which a destructor must
  // not do.
  std::error_code ignored;
  std::filesystem::permissions(
      path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& content) const {
  const std::filesystem::path file = path_ / name;
  // Binary mode keeps each \n one byte on Windows, so the file holds content exactly.
  std::ofstream out(file, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file.string();
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace kxtest
