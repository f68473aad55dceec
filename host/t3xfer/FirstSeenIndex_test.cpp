// The first block of every text among many, whether the text is still in the buffer or
// in a run on file, and nothing for a text never added.
#include "FirstSeenIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace t3xfer {
namespace {

std::string Text(int i) { return "SRC" + std::to_string(i); }

// With the filter as it is made, and with one made small so that the texts make it double
// many times: every text is found with its block, and no other.
TEST(FirstSeenIndex, FindsTheFirstBlockOfEveryTextAmongMany) {
  constexpr int kTexts = 20000;  // about twenty buffers, merged into few runs
  for (const size_t filterBits : {FirstSeenIndex::kFilterBits, size_t{4096}}) {
    SCOPED_TRACE("a filter of " + std::to_string(filterBits) + " bits at first");
    FirstSeenIndex index(filterBits);
    for (int i = 1; i <= kTexts; ++i) {
      ASSERT_EQ(index.Find(Text(i)), 0) << i;
      index.Add(Text(i), i);
      ASSERT_EQ(index.Find(Text(i)), i) << i;
    }
    EXPECT_GE(index.Runs(), 1u);
    EXPECT_LE(index.Runs(), 5u);
    EXPECT_GE(index.FilterBits(), std::max<size_t>(filterBits, kTexts * 8));
    for (int i = 1; i <= kTexts; i += 37) EXPECT_EQ(index.Find(Text(i)), i) << i;
    EXPECT_EQ(index.Find(Text(kTexts)), kTexts);
    for (const std::string& unseen :
         {Text(0), Text(kTexts + 1), std::string("src1"), Text(1) + " ", std::string()}) {
      EXPECT_EQ(index.Find(unseen), 0) << unseen;
    }
    // A text of any bytes and length, added late, among the others.
    const std::string odd = std::string("A\0B\xE9", 4) + std::string(300, 'x');
    index.Add(odd, kTexts + 1);
    EXPECT_EQ(index.Find(odd), kTexts + 1);
    EXPECT_EQ(index.Find(odd.substr(0, 303)), 0);
  }
}

}  // namespace
}  // namespace t3xfer
