#include "storage/AccountEntries.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

namespace {

std::string Text(int i) { return "src" + std::to_string(i); }

// Enough texts for several runs: every one finds its own account and stamp (negative
// ones too), texts never added are not found, and the first entry of a text wins in any
// letter case.
TEST(AccountEntries, EveryTextFindsItsFirstEntryInAnyLetterCase) {
  AccountEntries entries(64);
  constexpr int kTexts = 20000;
  for (int i = 0; i < kTexts; ++i) {
    int32_t account = -1;
    int32_t stamp = -1;
    ASSERT_FALSE(entries.Find(Text(i).c_str(), &account, &stamp)) << i;
    EXPECT_EQ(account, 0);
    EXPECT_EQ(stamp, 0);
    entries.Add(Text(i).c_str(), i % 2 == 0 ? i + 1 : -i, 1000 - i);
  }
  entries.Add("SRC7", 99, 99);  // a later entry of a text held: never found
  entries.Add(("SRC" + std::to_string(kTexts - 1)).c_str(), 99, 99);
  for (int i = 0; i < kTexts; ++i) {
    int32_t account = 0;
    int32_t stamp = 0;
    ASSERT_TRUE(entries.Find(Text(i).c_str(), &account, &stamp)) << i;
    ASSERT_EQ(account, i % 2 == 0 ? i + 1 : -i);
    ASSERT_EQ(stamp, 1000 - i);
    ASSERT_FALSE(entries.Find(("other" + std::to_string(i)).c_str(), &account, &stamp)) << i;
  }
  int32_t account = 0;
  int32_t stamp = 0;
  EXPECT_TRUE(entries.Find("Src7", &account, &stamp));
  EXPECT_EQ(account, -7);
  EXPECT_TRUE(entries.Find(("sRc" + std::to_string(kTexts - 1)).c_str(), &account, &stamp));
  EXPECT_EQ(stamp, 1000 - (kTexts - 1));
}

TEST(AccountEntries, EmptyAndLongTexts) {
  AccountEntries entries;
  const std::string longText(5000, 'q');
  entries.Add("", 0, 0);
  entries.Add(longText.c_str(), 5, 6);
  int32_t account = -1;
  int32_t stamp = -1;
  EXPECT_TRUE(entries.Find("", &account, &stamp));
  EXPECT_EQ(account, 0);
  EXPECT_TRUE(entries.Find(std::string(5000, 'Q').c_str(), &account, &stamp));
  EXPECT_EQ(account, 5);
  EXPECT_EQ(stamp, 6);
  EXPECT_FALSE(entries.Find(std::string(4999, 'q').c_str(), &account, &stamp));
}

}  // namespace
