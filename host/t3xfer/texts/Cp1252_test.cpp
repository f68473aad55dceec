// Windows-1252 and UTF-8 in both directions.
#include "texts/Cp1252.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace t3xfer {
namespace {

// The samples include both sides of each edge of the table's range, 0x7F and 0x80, 0x9F and 0xA0,
// where the mapping switches between identity and lookup.
TEST(Cp1252, EveryByteMapsToItsCodePointAndBack) {
  struct Case {
    unsigned char byte;
    char32_t codePoint;
  };
  const Case cases[] = {{'A', 'A'},
                        {0x00, 0x00},
                        {0x7F, 0x7F},
                        {0x80, 0x20AC},
                        {0x8A, 0x0160},
                        {0x92, 0x2019},
                        {0x9F, 0x0178},
                        {0xA0, 0xA0},
                        {0xE7, 0xE7},
                        {0xFF, 0xFF}};
  for (const Case& c : cases) {
    EXPECT_EQ(Cp1252ToCodePoint(c.byte), c.codePoint) << int(c.byte);
    unsigned char back = 0;
    // Asserted rather than expected, since back is not written when the conversion fails.
    ASSERT_TRUE(CodePointToCp1252(c.codePoint, &back)) << int(c.byte);
    EXPECT_EQ(back, c.byte);
  }
  for (unsigned char undefined :
       {uint8_t{0x81}, uint8_t{0x8D}, uint8_t{0x8F}, uint8_t{0x90}, uint8_t{0x9D}}) {
    EXPECT_EQ(Cp1252ToCodePoint(undefined), kReplacementCharacter) << int(undefined);
  }
  // The C1 controls and characters outside the code page have no byte.
  unsigned char byte = 0;
  // 0x80 and 0x9F are valid as bytes but not as code points here: those bytes stand for U+20AC and
  // U+0178.
  for (char32_t none :
       {char32_t(0x80), char32_t(0x9F), char32_t(0x0100), char32_t(0x4E2D), char32_t(0x1F600)}) {
    EXPECT_FALSE(CodePointToCp1252(none, &byte)) << CodePointName(none);
  }
}

TEST(Cp1252, TextToUtf8) {
  // A hex escape runs on while hex digits follow; the 'o' ends this one, but a letter from a to f
  // would be taken into it.
  EXPECT_EQ(Cp1252ToUtf8("Jean-Fran\xE7ois"), "Jean-Fran\xC3\xA7ois");
  EXPECT_EQ(Cp1252ToUtf8("\x80 5"), "\xE2\x82\xAC 5");
  EXPECT_EQ(Cp1252ToUtf8("a\x81z"), "a\xEF\xBF\xBDz");
  // The explicit length keeps the leading zero byte, at which a plain literal would end.
  EXPECT_EQ(Cp1252ToUtf8(std::string_view("\0x", 2)), std::string("\0x", 2));
}

TEST(Cp1252, DecodeUtf8RefusesWhatIsNotUtf8) {
  struct Case {
    const char* text;
    bool valid;
    char32_t codePoint;
    size_t length;
  };
  // The refusals come from different checks. C0 fails as a lead; E7 and E2 need a third byte that
  // is not there; E0 80 AF falls below its minimum; ED A0 80 decodes to 0xD800 and F4 90 80 80 to
  // 0x110000. Each must still give the lead byte and length 1.
  const Case cases[] = {
      {"\xC3\xA9", true, 0xE9, 2},
      {"\xE2\x82\xAC", true, 0x20AC, 3},
      {"\xF0\x9F\x98\x80", true, 0x1F600, 4},
      {"\xE7o", false, 0xE7, 1},             // a Windows-1252 letter before a plain one
      {"\xA9", false, 0xA9, 1},              // a continuation byte alone
      {"\xC0\xAF", false, 0xC0, 1},          // overlong
      {"\xE0\x80\xAF", false, 0xE0, 1},      // overlong
      {"\xED\xA0\x80", false, 0xED, 1},      // a surrogate
      {"\xF4\x90\x80\x80", false, 0xF4, 1},  // above U+10FFFF
      {"\xE2\x82", false, 0xE2, 1},          // cut short
  };
  for (const Case& c : cases) {
    char32_t cp = 0;
    size_t length = 0;
    EXPECT_EQ(DecodeUtf8(c.text, 0, &cp, &length), c.valid) << c.text;
    EXPECT_EQ(cp, c.codePoint) << c.text;
    EXPECT_EQ(length, c.length) << c.text;
  }
}

TEST(Cp1252, Utf8ToCp1252ReportsWhatHasNoForm) {
  std::vector<Utf8Loss> losses;
  EXPECT_EQ(Utf8ToCp1252("D\xC3\xA9penses \xE2\x82\xAC", &losses), "D\xE9penses \x80");
  // The same vector is passed again below and the function appends without clearing, so the
  // indexes there rely on it being empty.
  EXPECT_TRUE(losses.empty());
  // A Chinese character and an emoji become '?'; a stray byte is kept and reported.
  EXPECT_EQ(Utf8ToCp1252("a\xE4\xB8\xAD b\xF0\x9F\x98\x80 c\xE9", &losses), "a? b? c\xE9");
  ASSERT_EQ(losses.size(), 3u);
  // Offsets count UTF-8 bytes, not output characters: the three-byte character starts at 1, the
  // emoji at 6 and the stray byte at 12, although the last is at 7 in the result.
  EXPECT_EQ(losses[0].offset, 1u);
  EXPECT_EQ(losses[0].codePoint, 0x4E2Du);
  EXPECT_FALSE(losses[0].invalidByte);
  EXPECT_EQ(losses[1].offset, 6u);
  EXPECT_EQ(losses[1].codePoint, 0x1F600u);
  EXPECT_EQ(losses[2].offset, 12u);
  EXPECT_TRUE(losses[2].invalidByte);
  // Four digits are the minimum width, not a limit, so the emoji's name has five.
  EXPECT_EQ(CodePointName(0x4E2D), "U+4E2D");
  EXPECT_EQ(CodePointName(0x1F600), "U+1F600");
}

// The inputs are the first surrogate and the first value past the Unicode range. Both go to one
// string, which also shows that the function appends.
TEST(Cp1252, AppendUtf8ReplacesWhatIsNoCharacter) {
  std::string out;
  AppendUtf8(0xD800, &out);
  AppendUtf8(0x110000, &out);
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace t3xfer
