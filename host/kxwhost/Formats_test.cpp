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

// An item is the low 16 bits of its keyword, the text and a NUL; the framing items carry
// the keywords the host's readers look for (9998 and 9999 around a Column, 9988 and 9989
// around a sub-Column, 9949 + key for an alternative value).
TEST(FormatsTest, ImageItemsAreKeywordTextAndNul) {
  Bytes image;
  AppendImageItem(&image, ImageItem::kColumnBegin, "30268");
  AppendImageItem(&image, 0x10000 + 30268, "1");
  AppendImageItem(&image, ImageItem::kSubColumnBegin, "");
  AppendImageItem(&image, ImageItem::kAlternativeBase + 2, "7");
  AppendImageItem(&image, ImageItem::kSubColumnEnd, "");
  AppendImageItem(&image, ImageItem::kColumnEnd, "");
  EXPECT_EQ(image, (Bytes{0x0E, 0x27, '3',  '0',  '2', '6', '8',  0,    0x3C, 0x76, '1',  0, 0x04,
                          0x27, 0,    0xDF, 0x26, '7', 0,   0x05, 0x27, 0,    0x0F, 0x27, 0}));
}

}  // namespace
