// SysFileOut: lays out a system file from sections collected in memory. The directory
// follows the header and the sections follow the directory, in the order they were added.
#include "kxwkw/SysFileOut.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "kxwhost/Formats.h"

using namespace kxwhost::SysFile;
using kxwhost::PutLE16;
using kxwhost::PutLEU32;

// Name and number together identify a section, so one name may hold several numbers. A refused
// call leaves the list as it was.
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
  // The zero fill supplies the NULs behind short names and the reserved fields, which are not
  // written below.
  std::vector<unsigned char> image(size, 0);
  std::memcpy(image.data(), kMagic, sizeof kMagic);
  PutLEU32(image.data(), kHeaderEntryCount, static_cast<uint32_t>(sections_.size()));
  size_t offset = kHeaderSize + sections_.size() * kEntrySize;
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    unsigned char* e = image.data() + kHeaderSize + i * kEntrySize;
    std::memcpy(e + kEntryName, s.name.data(), s.name.size());
    PutLE16(e, kEntryNumber, s.number);
    PutLEU32(e, kEntryOffset, static_cast<uint32_t>(offset));
    PutLEU32(e, kEntryLength, static_cast<uint32_t>(s.bytes.size()));
    // An empty section may have a null data pointer, which memcpy must not be given; its entry
    // still gets the offset where the next section starts.
    if (!s.bytes.empty()) std::memcpy(image.data() + offset, s.bytes.data(), s.bytes.size());
    offset += s.bytes.size();
  }
  return image;
}

// Writes a neighbouring file first and renames it over path, so a failed write leaves an existing
// file at path as it was.
bool SysFileOut::Write(const std::string& path) const {
  std::vector<unsigned char> image = Image();
  std::string temporary = path + ".tmp";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (f == nullptr) return false;
  bool written = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  // Closing comes first in the expression so that it also happens after a short write; it can
  // report an error that appears only when the buffer is flushed.
  written = (std::fclose(f) == 0) && written;
  std::error_code ec;
  if (written) std::filesystem::rename(temporary, path, ec);
  if (!written || ec) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}
