#include "scan/RepeatedTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace t3xfer {
namespace {

// Texts noted twice (or more) always may repeat; of those noted once or never, nearly
// none is told so, until the filters are far too small for the texts.
TEST(RepeatedTexts, TextsNotedTwiceAlwaysMayRepeatAndFewOthersDo) {
  struct Case {
    const char* name;
    size_t bits;
    int texts;
    int mostPassed;  // of the texts noted once and those never noted (twice as many)
  };
  for (const Case& c :
       {Case{"roomy", size_t{1} << 20, 20000, 400}, Case{"crowded", 256, 2000, 4000}}) {
    RepeatedTexts repeats(c.bits);
    for (int i = 0; i < c.texts; ++i) {
      repeats.Note("once" + std::to_string(i));
      repeats.Note("twice" + std::to_string(i));
      repeats.Note("twice" + std::to_string(i));
    }
    int passed = 0;
    for (int i = 0; i < c.texts; ++i) {
      ASSERT_TRUE(repeats.MayRepeat("twice" + std::to_string(i))) << c.name << " " << i;
      passed += repeats.MayRepeat("once" + std::to_string(i));
      passed += repeats.MayRepeat("never" + std::to_string(i));
    }
    EXPECT_LE(passed, c.mostPassed) << c.name;
  }
  // Bytes, not letters: another case is another text.
  RepeatedTexts repeats;
  repeats.Note("ACC-1");
  repeats.Note("acc-1");
  EXPECT_FALSE(repeats.MayRepeat("ACC-1"));
}

TEST(RepeatedTexts, TheFiltersGrowWithTheFileWithinBounds) {
  EXPECT_EQ(RepeatedTexts::BitsFor(0), RepeatedTexts::kMinBits);
  EXPECT_EQ(RepeatedTexts::BitsFor(uint64_t{170} << 20), size_t{1} << 21);
  EXPECT_EQ(RepeatedTexts::BitsFor(uint64_t{1} << 40), RepeatedTexts::kMaxBits);
  EXPECT_EQ(RepeatedTexts(300).Bits(), 512u);
  EXPECT_EQ(RepeatedTexts(10).Bits(), 256u);
}

}  // namespace
}  // namespace t3xfer
