// Files of a test: a temporary folder that is removed with everything in it when the
// test ends, and reading a whole file back. Portable (std::filesystem only), for the
// tests of every folder, host libraries included.
#ifndef KX_TESTS_TEMPDIR_H
#define KX_TESTS_TEMPDIR_H

#include <filesystem>
#include <string>

namespace kxtest {

// A fresh temporary folder with a name no other folder has, removed with everything in
// it on destruction (its own permissions restored first, for tests that take them away).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes content to a file in the folder and returns its full path.
  std::string Write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace kxtest

#endif
