#include "files/PathCheck.h"

#include <sys/stat.h>

#include <filesystem>

namespace t3xfer {
namespace {

// Links followed from a path that names no file, as the system follows them at most.
constexpr int kMaxLinks = 40;

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

}  // namespace

bool RegularOrAbsent(const std::string& role, const std::string& path, std::string* error) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;
  *error = role + " \"" + path + "\" is not a regular file (" + KindOf(st.st_mode) + ")";
  return false;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return FileIdentity{true, st.st_dev, st.st_ino, ""};
  // Not there yet: a file made there is made where a dangling link points.
  namespace fs = std::filesystem;
  fs::path target = path;
  std::error_code ec;
  for (int links = 0; links < kMaxLinks && fs::is_symlink(target, ec); ++links) {
    const fs::path next = fs::read_symlink(target, ec);
    if (ec) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  if (stat(folder.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{false, st.st_dev, st.st_ino, target.filename().string()};
}

}  // namespace t3xfer
