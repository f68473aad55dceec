/*
 * Checks prefix matching and upper-casing against empty, equal, overlong and non-ASCII texts.
 */
#include "base/NoCase.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

TEST(NoCaseTest, IsPrefixOfNoCase) {
  EXPECT_TRUE(IsPrefixOfNoCase("a com", "A common"));
  EXPECT_TRUE(IsPrefixOfNoCase("", "A common"));
  EXPECT_TRUE(IsPrefixOfNoCase("A COMMON", "A common"));
  // The text outlasts the word, whose NUL then fails to match a blank.
  EXPECT_FALSE(IsPrefixOfNoCase("A common shares", "A common"));
  EXPECT_FALSE(IsPrefixOfNoCase("Common", "A common"));
}

TEST(NoCaseTest, UpperCaseAsciiFoldsOnlyAsciiLetters) {
  char text[] = "abz AZ 09 \xe9\xff";
  UpperCaseAscii(text);
  EXPECT_STREQ(text, "ABZ AZ 09 \xe9\xff");
}

}  // namespace
