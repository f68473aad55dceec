/*
 * Pins the byte formats of kxwhost/Formats.h by comparing its writers and readers with literal
 * bytes and numbers. Integers are checked alone first, since the keyword section and the image
 * items contain such words; those two are then compared whole, so a stray, missing or swapped byte
 * shows up. The layout test works on constants only: it holds the offsets against fixed numbers
 * and marks each byte a field claims. Expected offsets and sizes are literals because using the
 * constants on both sides would let a format change pass.
 */
#include "kxwhost/Formats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace kxwhost;
using Bytes = std::vector<unsigned char>;

// Words at an odd offset, at the ends of their ranges and with the sign bit set: the low
// byte comes first and no byte is sign-extended into the next.
TEST(FormatsTest, WordsAreLittleEndianAtAnyOffset) {
  // bytes is the stored form of value, low byte first: 3535 is 0x0DCF, so it is stored as CF 0D 00
  // 00.
  struct Case {
    int32_t value;
    Bytes bytes;
  };
  for (const Case& c : {Case{0, {0, 0, 0, 0}},
                        Case{3535, {0xCF, 0x0D, 0, 0}},
                        Case{-2, {0xFE, 0xFF, 0xFF, 0xFF}},
                        Case{INT32_MIN, {0, 0, 0, 0x80}},
                        Case{INT32_MAX, {0xFF, 0xFF, 0xFF, 0x7F}},
                        Case{0x12345678, {0x78, 0x56, 0x34, 0x12}}}) {
    // The word goes into bytes 1 to 4 and byte 0 keeps 0xAA, which shows a write that starts one
    // byte too early.
    Bytes word(5, 0xAA);
    PutLE32(word.data(), 1, c.value);
    EXPECT_EQ(Bytes(word.begin() + 1, word.end()), c.bytes) << c.value;
    EXPECT_EQ(word[0], 0xAA);
    EXPECT_EQ(GetLE32(word.data(), 1), c.value);
    EXPECT_EQ(GetLEU32(word.data(), 1), static_cast<uint32_t>(c.value));
  }
  for (uint16_t value : {uint16_t{0}, uint16_t{0x00FF}, uint16_t{0x8000}, uint16_t{0xFFFF}}) {
    Bytes word(3, 0xAA);
    PutLE16(word.data(), 1, value);
    EXPECT_EQ(word,
              (Bytes{0xAA,
                     static_cast<unsigned char>(value & 0xFF),
                     static_cast<unsigned char>(value >> 8)}));
    EXPECT_EQ(GetLE16(word.data(), 1), value);
  }
}

// The section bytes of two keyword records as the host's keyword file holds them: the
// count, then per record keyword, group, 0, value type, data type, word 10, class, 0.
TEST(FormatsTest, KeywordSectionIsWrittenFieldByField) {
  // The initialisers give the class before word 10, while the section stores word 10 first. The
  // first record therefore ends in 2, 1 here but in 1, 0, 2, 0 in the bytes below.
  const std::vector<KeywordRecord> records = {{-2, 0, 7, 4, 2, 1}, {30217, 30139, 1, 0, 0}};
  const Bytes section = KeywordSectionBytes(records);
  EXPECT_EQ(section, (Bytes{2,    0,                                                  // count
                            0xFE, 0xFF, 0,    0,    0, 0, 7, 0, 4, 0, 1, 0, 2, 0,     // -2
                            0x09, 0x76, 0xBB, 0x75, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));  // 30217
  for (size_t i = 0; i < records.size(); ++i) {
    // Records follow the 2-byte count without gaps, so with 14 bytes each the second one starts at
    // byte 16.
    const KeywordRecord read =
        ReadKeywordRecord(section.data() + kKeywordCountSize + i * KeywordRec::kSize);
    // Widening each field to int lets one comparison cover the record; the keyword stored as FE FF
    // has to come back as -2, not 65534.
    EXPECT_EQ(std::vector<int>(
                  {read.keyword, read.group, read.valueType, read.dataType, read.cls, read.word10}),
              std::vector<int>({records[i].keyword,
                                records[i].group,
                                records[i].valueType,
                                records[i].dataType,
                                records[i].cls,
                                records[i].word10}));
  }
}

// An item is the low 16 bits of its keyword, the text and a NUL.
TEST(FormatsTest, ImageItemsAreKeywordTextAndNul) {
  Bytes image;
  AppendImageItem(&image, ImageItem::kColumnBegin, "30268");
  // Bit 16 is above the stored word and is dropped: 0x1763C is written as 3C 76, the same bytes as
  // plain 30268.
  AppendImageItem(&image, 0x10000 + 30268, "1");
  // Empty text still gets its NUL, so this item takes three bytes.
  AppendImageItem(&image, ImageItem::kColumnEnd, "");
  EXPECT_EQ(image,
            (Bytes{0x0E, 0x27, '3', '0', '2', '6', '8', 0, 0x3C, 0x76, '1', 0, 0x0F, 0x27, 0}));
}

struct Field {
  const char* name;
  int offset;      // the named constant
  int documented;  // where the host's tools read the field
  int width;
};

// Every named field of each record sits where the host's tools read it, inside the
// record and apart from the others. Other programs read these bytes: a changed offset is
// a changed format, and a mistyped one would make two fields share bytes.
TEST(FormatsTest, FieldsSitAtTheirDocumentedOffsetsAndDoNotOverlap) {
  struct Layout {
    const char* name;
    int size;
    int documentedSize;
    std::vector<Field> fields;
  };
  // The name widths come from the constants and are bounded by the overlap and end checks: in the
  // fixed record a name from byte 8 can be at most 60 bytes wide before it shares byte 68 with the
  // month-day.
  const std::vector<Layout> layouts = {
      {"fixed record",
       FixedRec::kSize,
       150,
       {{"account", FixedRec::kAccount, 0, 4},
        {"name", FixedRec::kName, 8, FixedRec::kNameWidth},
        {"month-day", FixedRec::kMonthDay, 68, 4},
        {"word 72", FixedRec::kZero72, 72, 4},
        {"stamp", FixedRec::kStamp, 76, 4},
        {"tag", FixedRec::kTag, 80, 2},
        {"byte 93", FixedRec::kByte93, 93, 1},
        {"code", FixedRec::kCode, 107, 1},
        {"byte 108", FixedRec::kByte108, 108, 1},
        {"word 112", FixedRec::kZero112, 112, 4},
        {"stored at", FixedRec::kStoredAt, 116, 4},
        {"word 120", FixedRec::kOne120, 120, 4},
        {"byte 132", FixedRec::kByte132, 132, 1}}},
      {"directory record",
       DirRec::kSize,
       90,
       {{"account", DirRec::kAccount, 0, 4},
        {"name", DirRec::kName, 8, DirRec::kNameWidth},
        {"account 2", DirRec::kAccount2, 28, 4},
        {"month-day", DirRec::kMonthDay, 36, 4},
        {"kind", DirRec::kKind, 40, 4},
        {"year", DirRec::kYear, 44, 4},
        {"stamp", DirRec::kStamp, 52, 4},
        {"tag", DirRec::kTag, 56, 2},
        {"flags", DirRec::kFlags, 74, 2}}},
      {"record prefix",
       RecordPrefix::kSize,
       20,
       {{"identifier", RecordPrefix::kIdentifier, 0, 4},
        {"tag", RecordPrefix::kTag, 4, 2},
        {"stamp", RecordPrefix::kStamp, 6, 4},
        {"kind", RecordPrefix::kKind, 10, 4},
        {"flags", RecordPrefix::kFlags, 14, 4}}},
      {"keyword record",
       KeywordRec::kSize,
       14,
       {{"keyword", KeywordRec::kKeyword, 0, 2},
        {"group", KeywordRec::kGroup, 2, 2},
        {"value type", KeywordRec::kValueType, 6, 2},
        {"data type", KeywordRec::kDataType, 8, 2},
        {"word 10", KeywordRec::kWord10, 10, 2},
        {"class", KeywordRec::kClass, 12, 1}}},
      {"system file header",
       SysFile::kHeaderSize,
       16,
       {{"magic", 0, 0, static_cast<int>(sizeof SysFile::kMagic)},
        {"entries", SysFile::kHeaderEntryCount, 8, 4},
        {"reserved", SysFile::kHeaderReserved, 12, 4}}},
      {"system file entry",
       SysFile::kEntrySize,
       20,
       {{"name", SysFile::kEntryName, 0, SysFile::kEntryNameSize},
        {"number", SysFile::kEntryNumber, 8, 2},
        {"reserved", SysFile::kEntryReserved, 10, 2},
        {"offset", SysFile::kEntryOffset, 12, 4},
        {"length", SysFile::kEntryLength, 16, 4}}},
  };
  for (const Layout& layout : layouts) {
    EXPECT_EQ(layout.size, layout.documentedSize) << layout.name;
    // One slot per byte of the record, null until a field claims it. Bytes that no field claims
    // stay null and are not reported, as the layouts have gaps.
    std::vector<const char*> owner(static_cast<size_t>(layout.size), nullptr);
    for (const Field& f : layout.fields) {
      EXPECT_EQ(f.offset, f.documented) << layout.name << " " << f.name;
      // These two checks stop the test instead of letting it go on, because the loop below indexes
      // owner with the field's bytes and would run outside the vector.
      ASSERT_GE(f.offset, 0) << layout.name << " " << f.name;
      ASSERT_LE(f.offset + f.width, layout.size) << layout.name << " " << f.name;
      for (int at = f.offset; at < f.offset + f.width; ++at) {
        const char*& byte = owner[static_cast<size_t>(at)];
        // The message is only built when the comparison fails, and then byte is the earlier
        // field's name and not null.
        EXPECT_EQ(byte, nullptr) << layout.name << ": " << f.name << " and " << byte
                                 << " share byte " << at;
        byte = f.name;
      }
    }
  }
  EXPECT_EQ(kRecordTag, 3535);
  EXPECT_EQ(std::string(kKeywordSectionFile), "T1KW");
  // The length is given so that the comparison does not depend on a NUL after the magic.
  EXPECT_EQ(std::string(SysFile::kMagic, sizeof SysFile::kMagic), "KXSYSF01");
  EXPECT_EQ((std::vector<int>{kMemberRecordLater, kMemberRecordYearN}), (std::vector<int>{22, 23}));
  EXPECT_EQ((std::vector<int>{ImageItem::kColumnBegin,
                              ImageItem::kColumnEnd,
                              ImageItem::kSubColumnBegin,
                              ImageItem::kSubColumnEnd,
                              ImageItem::kAlternativeBase}),
            (std::vector<int>{9998, 9999, 9988, 9989, 9949}));
}

}  // namespace
