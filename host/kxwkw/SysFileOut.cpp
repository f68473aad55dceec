// SysFileOut: lays out a system file from sections collected in memory. The directory
// follows the header and the sections follow the directory, in the order they were added.
#include "kxwkw/SysFileOut.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "kxwhost/Formats.h"

using namespace kxwhost::SysFile;
using kxwhost::PutLE16;
using kxwhost::PutLEU32;

// Refuses an empty name, one over 8 bytes, or a name and number pair already present, and then
// leaves the collection unchanged. A name of exactly 8 bytes fills its field without a NUL. Empty
// contents are accepted.
bool SysFileOut::AddSection(const std::string& name, uint16_t number,
                            std::vector<unsigned char> bytes) {
  if (name.empty() || name.size() > kEntryNameSize) return false;
  for (const Section& s : sections_) {
    if (s.name == name && s.number == number) return false;
  }
  sections_.push_back({name, number, std::move(bytes)});
  return true;
}

std::vector<unsigned char> SysFileOut::Image() const {
  size_t size = kHeaderSize + sections_.size() * kEntrySize;
  for (const Section& s : sections_) size += s.bytes.size();
  // Zero filling supplies the reserved fields and the NUL padding of short names, which are not
  // written below.
  std::vector<unsigned char> image(size, 0);
  std::memcpy(image.data(), kMagic, sizeof kMagic);
  PutLEU32(image.data(), kHeaderEntryCount, static_cast<uint32_t>(sections_.size()));
  // Runs along the data area as sections are copied: three sections of 2, 5 and 1 bytes get
  // offsets 76, 78 and 83.
  size_t offset = kHeaderSize + sections_.size() * kEntrySize;
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    unsigned char* e = image.data() + kHeaderSize + i * kEntrySize;
    std::memcpy(e + kEntryName, s.name.data(), s.name.size());
    PutLE16(e, kEntryNumber, s.number);
    PutLEU32(e, kEntryOffset, static_cast<uint32_t>(offset));
    PutLEU32(e, kEntryLength, static_cast<uint32_t>(s.bytes.size()));
    if (!s.bytes.empty()) std::memcpy(image.data() + offset, s.bytes.data(), s.bytes.size());
    offset += s.bytes.size();
  }
  return image;
}

namespace {

#ifndef O_BINARY
// Zero drops the flag out of the open call where the platform lacks it.
constexpr int O_BINARY = 0;
#endif
#ifndef O_CLOEXEC
constexpr int O_CLOEXEC = 0;
#endif

// Opens a new file beside path for writing, made by this call (never one that was
// there already), and names it in *made; nullptr with errno set when none can be made.
std::FILE* OpenNewBeside(const std::string& path, std::string* made) {
  constexpr int kTries = 100;
  for (int i = 0; i < kTries; ++i) {
    *made = path + (i == 0 ? std::string() : "." + std::to_string(i)) + ".tmp";
    // O_CREAT with O_EXCL tests for the name and creates the file in one step, so an existing file
    // gives EEXIST instead of being opened.
    const int fd = open(made->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      std::FILE* f = fdopen(fd, "wb");
      if (f == nullptr) close(fd);
      return f;
    }
    // Other errors would not be cured by another name.
    if (errno != EEXIST) return nullptr;
  }
  errno = EEXIST;
  return nullptr;
}

bool Failed(std::string* why, const std::string& text) {
  if (why != nullptr) *why = text;
  return false;
}

}  // namespace

// Writes the whole image to a new file in the same directory and then renames it to path, so a
// failed write leaves an earlier file at path untouched.
bool SysFileOut::Write(const std::string& path, std::string* why) const {
  std::vector<unsigned char> image = Image();
  std::string temporary;
  std::FILE* f = OpenNewBeside(path, &temporary);
  if (f == nullptr) return Failed(why, std::strerror(errno));
  bool written = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  // Taken before fclose, which may change errno.
  std::string reason = written ? std::string() : std::strerror(errno);
  // Buffered bytes may reach the disk only here, so a full disk can first show up as a failed
  // close.
  if (std::fclose(f) != 0 && written) {
    written = false;
    reason = std::strerror(errno);
  }
  std::error_code ec;
  if (written) {
    std::filesystem::rename(temporary, path, ec);
    if (ec) reason = ec.message();
  }
  if (!written || ec) {
    std::error_code ignored;
    // Uses its own error code so that a failed removal neither throws nor hides the reason.
    std::filesystem::remove(temporary, ignored);
    return Failed(why, reason);
  }
  return true;
}
