// Encoding and reading of the keyword file's two sections, field by field at the named
// offsets, little-endian.
#include "files/KeywordRecord.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/PathCheck.h"
#include "kxwhost/Formats.h"
#include "kxwkw/SysFileIn.h"

namespace t3xfer {

namespace {
constexpr int kCountSize = kxwhost::kKeywordCountSize;
constexpr int kRecordSize = kxwhost::KeywordRec::kSize;
constexpr int kNameKeywordSize = kxwhost::kKeywordNameKeywordSize;
using kxwhost::GetLE16;
using kxwhost::PutLE16;
}  // namespace

std::vector<unsigned char> EncodeNames(const std::map<int, std::string>& names) {
  std::vector<unsigned char> bytes;
  for (const auto& [keyword, name] : names) {
    unsigned char k[kNameKeywordSize];
    PutLE16(k, 0, static_cast<uint16_t>(keyword));
    bytes.insert(bytes.end(), k, k + kNameKeywordSize);
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back('\0');
  }
  return bytes;
}

namespace {

bool ReadRecords(SysFileIn& in, KeywordFile* file, std::string* error) {
  unsigned char count[kCountSize];
  if (!in.OpenSectionRead(kxwhost::kKeywordRecordSection) || !in.Read(count, kCountSize)) {
    *error = "has no keyword records (section 1)";
    return false;
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(GetLE16(count)) * kRecordSize);
  if (!in.Read(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
    *error = "is damaged: section 1 is shorter than its record count says";
    return false;
  }
  for (size_t at = 0; at < bytes.size(); at += kRecordSize)
    file->records.push_back(kxwhost::ReadKeywordRecord(&bytes[at]));
  return true;
}

// Section 2 is optional; a damaged one is refused.
bool ReadNames(SysFileIn& in, KeywordFile* file, std::string* error) {
  if (!in.OpenSectionRead(kxwhost::kKeywordNameSection)) return true;
  std::vector<unsigned char> bytes(in.SectionLength());
  if (!in.Read(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
    *error = "is damaged: section 2 cannot be read";
    return false;
  }
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = at + kNameKeywordSize;
    while (end < bytes.size() && bytes[end] != '\0') ++end;
    if (end >= bytes.size()) {
      *error = "is damaged: a display name in section 2 is not terminated";
      return false;
    }
    int keyword = static_cast<int16_t>(GetLE16(&bytes[at]));
    file->names[keyword].assign(reinterpret_cast<const char*>(&bytes[at + kNameKeywordSize]),
                                end - at - kNameKeywordSize);
    at = end + 1;
  }
  return true;
}

// The file's first line (at most 256 bytes), without its line end.
std::string FirstLine(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return "";
  char head[256];
  size_t got = std::fread(head, 1, sizeof head, in);
  std::fclose(in);
  std::string line(head, got);
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// True when the first line begins as an extraction file's header does ("#{" or "#["):
// the extraction file given where the keyword file belongs.
bool LooksLikeExtractionFile(const std::string& line) {
  return line.size() >= 2 && line[0] == '#' && (line[1] == '{' || line[1] == '[');
}

// True when the first line is text holding a tab or a '#' comment: a keyword source
// table given where the built keyword file belongs.
bool LooksLikeSourceTable(const std::string& line) {
  for (char c : line) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return false;
  }
  return line.find('\t') != std::string::npos || line.rfind("#", 0) == 0;
}

// Reads count bytes at offset of the open file; false when the file ends first.
bool ReadAt(std::FILE* in, uint64_t offset, unsigned char* bytes, size_t count) {
  return fseeko(in, static_cast<off_t>(offset), SEEK_SET) == 0 &&
         std::fread(bytes, 1, count, in) == count;
}

// Why a system file whose directory announces more bytes than the file holds is cut
// short, told by its keyword records: "is cut short (it ends 418 bytes early): it holds
// 67 of the 97 keyword records it announces". "" for a file that is whole, and for one
// that is no system file at all (the other checks say what it is).
std::string CutShort(std::FILE* in) {
  namespace SysFile = kxwhost::SysFile;
  if (fseeko(in, 0, SEEK_END) != 0) return "";
  const off_t end = ftello(in);
  unsigned char header[SysFile::kHeaderSize] = {};
  const size_t got =
      end < 0 || std::fseek(in, 0, SEEK_SET) != 0 ? 0 : std::fread(header, 1, sizeof header, in);
  if (got == 0 || std::memcmp(header, SysFile::kMagic, std::min(got, sizeof SysFile::kMagic)) != 0)
    return "";
  if (got < sizeof header) return "is cut short: the file ends within its header";
  const uint64_t size = static_cast<uint64_t>(end);
  const uint32_t sections = kxwhost::GetLEU32(header, SysFile::kHeaderEntryCount);
  if (SysFile::kHeaderSize + static_cast<uint64_t>(sections) * SysFile::kEntrySize > size) {
    return "is cut short: the file ends within its directory of " + std::to_string(sections) +
           " sections";
  }
  uint64_t announced = size;  // the end of the last section, as the directory has it
  uint64_t recordsAt = 0;     // where section 1 of the keyword file begins (0: none)
  for (uint32_t i = 0; i < sections; ++i) {
    unsigned char entry[SysFile::kEntrySize];
    if (!ReadAt(in,
                SysFile::kHeaderSize + static_cast<uint64_t>(i) * SysFile::kEntrySize,
                entry,
                sizeof entry))
      return "";
    const uint64_t offset = kxwhost::GetLEU32(entry, SysFile::kEntryOffset);
    announced = std::max(announced, offset + kxwhost::GetLEU32(entry, SysFile::kEntryLength));
    char name[SysFile::kEntryNameSize + 1] = {};
    std::memcpy(name, entry + SysFile::kEntryName, SysFile::kEntryNameSize);
    if (std::strcmp(name, kxwhost::kKeywordSectionFile) == 0 &&
        GetLE16(entry, SysFile::kEntryNumber) == kxwhost::kKeywordRecordSection)
      recordsAt = offset;
  }
  if (announced == size) return "";
  const uint64_t missing = announced - size;
  std::string why = "is cut short (it ends " + std::to_string(missing) +
                    (missing == 1 ? " byte" : " bytes") + " early)";
  unsigned char count[kCountSize];
  if (recordsAt == 0 || !ReadAt(in, recordsAt, count, sizeof count)) return why;
  const uint64_t records = GetLE16(count);
  const uint64_t first = recordsAt + kCountSize;
  const uint64_t held =
      std::min<uint64_t>(records, size > first ? (size - first) / kRecordSize : 0);
  if (held < records) {
    return why + ": it holds " + std::to_string(held) + " of the " + std::to_string(records) +
           " keyword records it announces";
  }
  return why + ": it holds all " + std::to_string(records) +
         " keyword records it announces, but their display names are cut";
}

std::string CutShort(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return "";
  std::string why = CutShort(in);
  std::fclose(in);
  return why;
}

bool IsEmptyFile(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  bool empty = std::fgetc(in) == EOF;
  std::fclose(in);
  return empty;
}

}  // namespace

bool ReadKeywordFile(const std::string& path, KeywordFile* file, std::string* error) {
  *file = KeywordFile{};
  if (!RegularOrAbsent("keyword file", path, error)) return false;
  std::string why;
  SysFileIn in;
  if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
    std::fclose(probe);
  } else {
    *error = "cannot open keyword file \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  // A file cut short reads as whole as far as it goes, and section 2 is optional: told
  // before anything else is made of it.
  if (const std::string cut = CutShort(path); !cut.empty()) {
    why = cut;
  } else if (!in.Init(path.c_str(), kxwhost::kKeywordSectionFile, 0, 0, 0)) {
    const std::string line = FirstLine(path);
    if (IsEmptyFile(path)) {
      why = "is empty";
    } else if (LooksLikeExtractionFile(line)) {
      why = "is an extraction file (its first line is \"" + line.substr(0, 2) +
            "...\"), not a keyword file; the host's keyword file holds section file \"" +
            kxwhost::kKeywordSectionFile + "\"";
    } else if (LooksLikeSourceTable(line)) {
      why =
          "is a keyword source table, not a built keyword file: build one with 't3xfer keywords build " +
          path + " KWFILE' and give KWFILE";
    } else {
      why = std::string("is not a keyword file (no section file \"") +
            kxwhost::kKeywordSectionFile + "\")";
    }
  } else if (ReadRecords(in, file, &why) && ReadNames(in, file, &why)) {
    return true;
  }
  *error = "keyword file \"" + path + "\" " + why;
  return false;
}

}  // namespace t3xfer
