// The host's binary formats, defined once for everything that writes or reads them: the
// conversion library, kxwkw, kxwflat, t3xfer, the benchmarks and the tests. It holds the
// little-endian codec, the sectioned system file, the keyword file's section "T1KW" and
// its 14-byte keyword records, the client image's items, the 150-byte fixed record, the
// 90-byte client directory record, the 20-byte record prefix of the member records and
// the record tag they share, and the name of the check-point file of earlier conversions. Every
// layout is a set of named offsets (and sizes) that callers read and write field by field through
// the codec, never by copying structures.
//
// Header-only and standard library only, so that every part of the library may include
// it without depending on a host library.
#ifndef KXWHOST_FORMATS_H
#define KXWHOST_FORMATS_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kxwhost {

// ---- Little-endian codec: 16- and 32-bit words at a byte offset, low byte first.

// Reads the 16-bit word at bytes[offset].
inline uint16_t GetLE16(const unsigned char* bytes, std::size_t offset = 0) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Reads the 32-bit word at bytes[offset] as an unsigned number.
inline uint32_t GetLEU32(const unsigned char* bytes, std::size_t offset = 0) {
  uint32_t word = 0;
  for (std::size_t i = 0; i < 4; ++i) word |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
  return word;
}

// Reads the 32-bit word at bytes[offset] as a signed number.
inline int32_t GetLE32(const unsigned char* bytes, std::size_t offset = 0) {
  return static_cast<int32_t>(GetLEU32(bytes, offset));
}

// Writes the 16-bit value at bytes[offset].
inline void PutLE16(unsigned char* bytes, std::size_t offset, uint16_t value) {
  bytes[offset] = static_cast<unsigned char>(value & 0xFFu);
  bytes[offset + 1] = static_cast<unsigned char>(value >> 8);
}

// Writes the unsigned 32-bit value at bytes[offset].
inline void PutLEU32(unsigned char* bytes, std::size_t offset, uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Writes the signed 32-bit value at bytes[offset].
inline void PutLE32(unsigned char* bytes, std::size_t offset, int32_t value) {
  PutLEU32(bytes, offset, static_cast<uint32_t>(value));
}

// ---- Sectioned system file (kxwkw): a 16-byte header, then 20-byte directory entries.
namespace SysFile {
constexpr char kMagic[8] = {'K', 'X', 'S', 'Y', 'S', 'F', '0', '1'};
constexpr int kHeaderSize = 16;
constexpr int kHeaderEntryCount = 8;  // uint32 number of directory entries
constexpr int kHeaderReserved = 12;   // uint32 0

constexpr int kEntrySize = 20;
constexpr int kEntryName = 0;  // 8 bytes, NUL-padded
constexpr int kEntryNameSize = 8;
constexpr int kEntryNumber = 8;     // uint16 section number
constexpr int kEntryReserved = 10;  // uint16 0
constexpr int kEntryOffset = 12;    // uint32 offset from the start of the file
constexpr int kEntryLength = 16;    // uint32 length in bytes
}  // namespace SysFile

// ---- The keyword file: section file "T1KW" of a system file. Section 1 holds a uint16
// record count and then the 14-byte keyword records, sorted by keyword; section 2 (which
// the conversion never reads) the display names {int16 keyword, NUL-terminated name}.
constexpr const char kKeywordSectionFile[] = "T1KW";
constexpr uint16_t kKeywordRecordSection = 1;
constexpr uint16_t kKeywordNameSection = 2;
constexpr int kKeywordCountSize = 2;        // uint16 record count before the records
constexpr int kKeywordNameKeywordSize = 2;  // int16 keyword before each display name

// Byte offsets of a keyword record; bytes 4-5 and 13 are 0.
namespace KeywordRec {
constexpr int kKeyword = 0;    // int16
constexpr int kGroup = 2;      // int16: 0 stands alone, == keyword heads its group, else its group
constexpr int kValueType = 6;  // int16: how a Cell's value word is shown
constexpr int kDataType = 8;   // int16: how a Cell's text-or-data word is shown
constexpr int kWord10 = 10;    // uint16
constexpr int kClass = 12;     // byte: 2, the keyword's Columns reach the image only as sub-Columns
constexpr int kSize = 14;
}  // namespace KeywordRec

// The fields of one keyword record.
struct KeywordRecord {
  int16_t keyword = 0;
  int16_t group = 0;
  int16_t valueType = 0;
  int16_t dataType = 0;
  uint8_t cls = 0;
  uint16_t word10 = 0;
};

// Reads the record at bytes[0, KeywordRec::kSize).
inline KeywordRecord ReadKeywordRecord(const unsigned char* bytes) {
  KeywordRecord rec;
  rec.keyword = static_cast<int16_t>(GetLE16(bytes, KeywordRec::kKeyword));
  rec.group = static_cast<int16_t>(GetLE16(bytes, KeywordRec::kGroup));
  rec.valueType = static_cast<int16_t>(GetLE16(bytes, KeywordRec::kValueType));
  rec.dataType = static_cast<int16_t>(GetLE16(bytes, KeywordRec::kDataType));
  rec.word10 = GetLE16(bytes, KeywordRec::kWord10);
  rec.cls = bytes[KeywordRec::kClass];
  return rec;
}

// Writes the record's fields at bytes[0, KeywordRec::kSize); the bytes no field names
// are left as they are.
inline void WriteKeywordRecord(const KeywordRecord& rec, unsigned char* bytes /* OUT */) {
  PutLE16(bytes, KeywordRec::kKeyword, static_cast<uint16_t>(rec.keyword));
  PutLE16(bytes, KeywordRec::kGroup, static_cast<uint16_t>(rec.group));
  PutLE16(bytes, KeywordRec::kValueType, static_cast<uint16_t>(rec.valueType));
  PutLE16(bytes, KeywordRec::kDataType, static_cast<uint16_t>(rec.dataType));
  PutLE16(bytes, KeywordRec::kWord10, rec.word10);
  bytes[KeywordRec::kClass] = rec.cls;
}

// Section 1 of the keyword file: the count and the records, in the order given (a
// keyword file holds them sorted by keyword). At most 65535 records fit the count.
inline std::vector<unsigned char> KeywordSectionBytes(const std::vector<KeywordRecord>& records) {
  std::vector<unsigned char> bytes(kKeywordCountSize + records.size() * KeywordRec::kSize, 0);
  PutLE16(bytes.data(), 0, static_cast<uint16_t>(records.size()));
  for (std::size_t i = 0; i < records.size(); ++i)
    WriteKeywordRecord(records[i], bytes.data() + kKeywordCountSize + i * KeywordRec::kSize);
  return bytes;
}

// ---- The client image: a flat sequence of items, each a uint16 keyword and a
// NUL-terminated text. Columns are framed by kColumnBegin (its text the group keyword)
// and kColumnEnd, sub-Columns by kSubColumnBegin and kSubColumnEnd; an alternative value
// of the item before it has the keyword kAlternativeBase + key, between kFirstAlternative
// and kLastAlternative.
namespace ImageItem {
constexpr int kKeywordSize = 2;
constexpr int kColumnBegin = 9998;
constexpr int kColumnEnd = 9999;
constexpr int kSubColumnBegin = 9988;
constexpr int kSubColumnEnd = 9989;
constexpr int kAlternativeBase = 9949;
constexpr int kFirstAlternative = kAlternativeBase + 1;
constexpr int kLastAlternative = kSubColumnBegin - 1;
}  // namespace ImageItem

// Appends one item: the low 16 bits of keyword, the text, a NUL.
inline void AppendImageItem(std::vector<unsigned char>* image /* IN/OUT */, int keyword,
                            std::string_view text) {
  unsigned char word[ImageItem::kKeywordSize];
  PutLE16(word, 0, static_cast<uint16_t>(keyword));
  image->insert(image->end(), word, word + ImageItem::kKeywordSize);
  image->insert(image->end(), text.begin(), text.end());
  image->push_back('\0');
}

// ---- The check-point file of earlier conversions, which the library reads (and never
// writes) from the current directory at the start of a run: a text file, one client a
// line (account number, stamp, source account text, separated by blanks).
constexpr const char kCheckPointFile[] = "CHKPT";

// ---- The record tag: the uint16 that the fixed record, the client directory record and
// the record prefix all carry.
constexpr uint16_t kRecordTag = 3535;

// ---- The fixed client record: the first 150 bytes of a member's permanent record, in
// front of the client image. Byte offsets; every byte not named here is 0.
namespace FixedRec {
constexpr int kSize = 150;
constexpr int kAccount = 0;  // int32
constexpr int kName = 8;     // 60 characters, blank-padded, no terminator
constexpr int kNameWidth = 60;
constexpr int kMonthDay = 68;   // int32 month * 100 + day
constexpr int kZero72 = 72;     // int32 0
constexpr int kStamp = 76;      // int32
constexpr int kTag = 80;        // uint16 kRecordTag
constexpr int kByte93 = 93;     // byte 3
constexpr int kCode = 107;      // character '1' or '2'
constexpr int kByte108 = 108;   // character '1'
constexpr int kZero112 = 112;   // int32 0
constexpr int kStoredAt = 116;  // int32 seconds since 1970
constexpr int kOne120 = 120;    // int32 1
constexpr int kByte132 = 132;   // byte 0
}  // namespace FixedRec

// ---- The client directory record (kxwflat's KxDbRec_t): 90 bytes. Byte offsets.
namespace DirRec {
constexpr int kSize = 90;
constexpr int kAccount = 0;  // int32
constexpr int kName = 8;     // 20 characters, NUL-filled after the name
constexpr int kNameWidth = 20;
constexpr int kAccount2 = 28;  // int32
constexpr int kMonthDay = 36;  // int32, as in the fixed record
constexpr int kKind = 40;      // int32
constexpr int kYear = 44;      // int32
constexpr int kStamp = 52;     // int32
constexpr int kTag = 56;       // uint16 kRecordTag
constexpr int kFlags = 74;     // uint16; bits 12-14 hold the kind field
constexpr uint16_t kKindField = 0x7000;
constexpr uint16_t kKindOne = 0x1000;  // the kind field := 1
}  // namespace DirRec

// ---- Member records: besides its permanent record a member has records 22 and 23,
// each a 20-byte prefix followed by a client image.
constexpr int kMemberRecordLater = 22;  // year n + 1 and the host's year
constexpr int kMemberRecordYearN = 23;  // year n

// Byte offsets of the record prefix; bytes 18-19 are 0, the image follows.
namespace RecordPrefix {
constexpr int kSize = 20;
constexpr int kIdentifier = 0;  // int32 the member's identifier word
constexpr int kTag = 4;         // uint16 kRecordTag
constexpr int kStamp = 6;       // int32
constexpr int kKind = 10;       // int32
constexpr int kFlags = 14;      // int32 flag word
}  // namespace RecordPrefix

}  // namespace kxwhost

#endif
