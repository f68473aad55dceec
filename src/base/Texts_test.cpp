/*
 * Runs the in-place text helpers on fixed character buffers and compares the whole result after
 * each call. Helpers that rewrite field texts get a TextBuffer of the size the hooks use, while
 * the trimming, stripping and padding checks reuse one 64-byte array that each step refills or
 * deliberately carries on from. Tables of cases cover the dash and word-splitting rules, and a
 * failing row prints its source text.
 */
#include "base/Texts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace kx;

namespace {

// A field text buffer holding `text`, as the hooks receive it.
struct TextBuffer {
  explicit TextBuffer(const std::string& text) {
    std::snprintf(bytes, sizeof bytes, "%s", text.c_str());
  }
  char bytes[kGetFieldBufferSize];
};

TEST(TextsTest, TrimStripPad) {
  char text[64];
  strcpy(text, "  a b  ");
  TrimLeft(text);
  EXPECT_STREQ(text, "a b  ");
  TrimRight(text);
  EXPECT_STREQ(text, "a b");
  strcpy(text, "    ");
  TrimRight(text);
  EXPECT_STREQ(text, "");
  // Only blanks are trimmed: the leading tab stops TrimLeft at once, and the trailing blank is not
  // its concern.
  strcpy(text, "\ttab ");
  TrimLeft(text);
  EXPECT_STREQ(text, "\ttab ");

  // Every occurrence goes, also beyond the first 30 characters that remain.
  std::string longText, digits;
  // Twenty groups of "12," make 60 characters, which with the terminator still fit the 64 bytes;
  // 40 digits remain.
  for (int k = 0; k < 20; ++k) {
    longText += "12,";
    digits += "12";
  }
  strcpy(text, longText.c_str());
  StripChar(text, ',');
  EXPECT_EQ(std::string(text), digits);

  strcpy(text, "abc");
  PadBlanks(text, 5);
  EXPECT_STREQ(text, "abc  ");
  strcpy(text, "abcdefg");
  PadBlanks(text, 5);
  EXPECT_STREQ(text, "abcde");
  PadBlanks(text, 0);
  EXPECT_STREQ(text, "");
}

TEST(TextsTest, RemoveWhitespace) {
  TextBuffer buffer(" a\tb\nc\vd\fe\rf g ");
  RemoveWhitespace(buffer.bytes);
  EXPECT_STREQ(buffer.bytes, "abcdefg");
}

TEST(TextsTest, InsertDashes) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Position 8 counts the first dash: "1234567" becomes "123-4567", now 8 long, and gets its
  // second dash at the end, while "123-456" is too short for one.
  const Case cases[] = {
      {"123456789", "123-4567-89"},
      {"1234567", "123-4567-"},
      {"123456", "123-456"},
      {"123", "123-"},
      {"12", "12"},
      {"", ""},
  };
  for (const Case& c : cases) {
    TextBuffer buffer(c.text);
    InsertDashes(buffer.bytes, 3, 8);
    EXPECT_STREQ(buffer.bytes, c.expected) << c.text;
  }
}

TEST(TextsTest, InsertDashesStaysInsideTheBuffer) {
  // The buffer starts full, so inserted dashes must push characters off the end and leave the
  // length unchanged.
  TextBuffer buffer(std::string(kGetFieldBufferSize - 1, '9'));
  InsertDashes(buffer.bytes, 3, 8);
  EXPECT_EQ(std::strlen(buffer.bytes), kGetFieldBufferSize - 1);
}

TEST(TextsTest, FirstWordAndRest) {
  struct Case {
    const char* text;
    const char* first;
    const char* rest;
  };
  // Without a blank both functions give the whole text, as for "Cher"; a blank at the end leaves
  // the rest empty instead.
  const Case cases[] = {
      {"John Smith", "John", "Smith"},
      {"Cher", "Cher", "Cher"},
      {"John ", "John", ""},
      {" Smith", "", "Smith"},
      {"", "", ""},
      {"A B C", "A", "B C"},
  };
  for (const Case& c : cases) {
    char first[kGetFieldBufferSize];
    char rest[kGetFieldBufferSize];
    FirstWord(c.text, first);
    RestAfterFirstWord(c.text, rest);
    EXPECT_STREQ(first, c.first) << c.text;
    EXPECT_STREQ(rest, c.rest) << c.text;
  }
}

}  // namespace
