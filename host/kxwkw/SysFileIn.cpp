// SysFileIn: validates the header and directory of a system file once in Init, keeps the
// entries of the requested section file, and reads sections sequentially with every
// range checked against the file's real size, so a damaged file only makes calls fail.
#include "kxwkw/SysFileIn.h"

#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kxwhost/Formats.h"

using namespace kxwhost::SysFile;
using kxwhost::GetLE16;
using kxwhost::GetLEU32;

namespace {

struct Entry {
  uint16_t number;
  uint32_t offset;
  uint32_t length;
};

// Size of an open file in bytes, or -1. Positions are off_t, 64 bits wide also in a
// 32-bit build (large-file support), so offsets up to the format's 4 GB all work.
long long FileSize(std::FILE* f) {
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  off_t size = ftello(f);
  return size < 0 ? -1 : static_cast<long long>(size);
}

// Reads count bytes at offset; false on any short read.
bool ReadAt(std::FILE* f, uint64_t offset, void* buffer, size_t count) {
  if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(buffer, 1, count, f) == count;
}

// True when the NUL-padded 8-byte entry name equals name exactly.
bool NameMatches(const unsigned char* entryName, const std::string& name) {
  if (name.size() > kEntryNameSize) return false;
  for (size_t i = 0; i < kEntryNameSize; ++i) {
    char want = i < name.size() ? name[i] : '\0';
    if (static_cast<char>(entryName[i]) != want) return false;
  }
  return true;
}

}  // namespace

struct SysFileIn::Impl {
  std::FILE* file = nullptr;
  uint64_t fileSize = 0;
  std::vector<Entry> entries;  // the entries of the Init name
  bool sectionOpen = false;
  uint64_t readPos = 0;
  uint64_t sectionEnd = 0;
  uint32_t sectionLength = 0;

  ~Impl() {
    if (file != nullptr) std::fclose(file);
  }
  bool Open(const char* path, const std::string& name);
  bool LoadDirectory(uint32_t count, const std::string& name);
};

bool SysFileIn::Impl::Open(const char* path, const std::string& name) {
  file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  long long size = FileSize(file);
  if (size < kHeaderSize) return false;
  fileSize = static_cast<uint64_t>(size);
  unsigned char header[kHeaderSize];
  if (!ReadAt(file, 0, header, sizeof header)) return false;
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return false;
  return LoadDirectory(GetLEU32(header, kHeaderEntryCount), name);
}

bool SysFileIn::Impl::LoadDirectory(uint32_t count, const std::string& name) {
  uint64_t directoryEnd = kHeaderSize + static_cast<uint64_t>(count) * kEntrySize;
  if (directoryEnd > fileSize) return false;
  std::vector<unsigned char> directory(static_cast<size_t>(directoryEnd - kHeaderSize));
  if (!directory.empty() && !ReadAt(file, kHeaderSize, directory.data(), directory.size())) {
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* e = directory.data() + static_cast<size_t>(i) * kEntrySize;
    if (!NameMatches(e + kEntryName, name)) continue;
    entries.push_back(
        {GetLE16(e, kEntryNumber), GetLEU32(e, kEntryOffset), GetLEU32(e, kEntryLength)});
  }
  return !entries.empty();
}

SysFileIn::SysFileIn() : impl_(nullptr) {}

SysFileIn::~SysFileIn() { delete impl_; }

bool SysFileIn::Init(const char* path, const char* name, int, int, int) {
  delete impl_;
  impl_ = nullptr;
  if (path == nullptr || name == nullptr) return false;
  try {
    impl_ = new Impl;
    if (impl_->Open(path, name)) return true;
  } catch (...) {
    // Out of memory while reading the directory: the file is treated as unusable.
  }
  delete impl_;
  impl_ = nullptr;
  return false;
}

bool SysFileIn::OpenSectionRead(int n) {
  if (impl_ == nullptr) return false;
  impl_->sectionOpen = false;
  for (const Entry& e : impl_->entries) {
    if (e.number != n) continue;
    uint64_t end = static_cast<uint64_t>(e.offset) + e.length;
    if (end > impl_->fileSize) return false;
    impl_->sectionOpen = true;
    impl_->readPos = e.offset;
    impl_->sectionEnd = end;
    impl_->sectionLength = e.length;
    return true;
  }
  return false;
}

bool SysFileIn::Read(void* buffer, uint32_t count) {
  if (impl_ == nullptr || !impl_->sectionOpen) return false;
  if (count > impl_->sectionEnd - impl_->readPos) return false;
  if (count == 0) return true;
  if (buffer == nullptr) return false;
  if (!ReadAt(impl_->file, impl_->readPos, buffer, count)) return false;
  impl_->readPos += count;
  return true;
}

uint32_t SysFileIn::SectionLength() const {
  return impl_ != nullptr && impl_->sectionOpen ? impl_->sectionLength : 0;
}
