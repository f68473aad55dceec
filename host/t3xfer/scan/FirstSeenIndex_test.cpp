// The first block of every text among many, and the value given with it, whether the
// text is still in the buffer or in a run on file, and nothing for a text never added.
#include "scan/FirstSeenIndex.h"

#include <gtest/gtest.h>

#include <string>

namespace t3xfer {
namespace {

std::string Text(int i) { return "SRC" + std::to_string(i); }
// Values of every length from none up, so that texts and values lie across the pieces
// the index writes its texts in.
std::string Value(int i) {
  return std::string(static_cast<size_t>(i % 50), 'v') + std::to_string(i);
}

TEST(FirstSeenIndex, FindsTheFirstBlockOfEveryTextAmongMany) {
  constexpr int kTexts = 20000;  // about twenty buffers, merged into few runs
  FirstSeenIndex index;
  for (int i = 1; i <= kTexts; ++i) {
    ASSERT_EQ(index.Find(Text(i)), 0) << i;
    index.Add(Text(i), i, i % 3 == 0 ? std::string() : Value(i));
    ASSERT_EQ(index.Find(Text(i)), i) << i;
  }
  EXPECT_GE(index.Runs(), 1u);
  EXPECT_LE(index.Runs(), 5u);
  for (int i = 1; i <= kTexts; i += 37) {
    std::string value = "untouched";
    EXPECT_EQ(index.Find(Text(i), &value), i) << i;
    EXPECT_EQ(value, i % 3 == 0 ? std::string() : Value(i)) << i;
  }
  EXPECT_EQ(index.Find(Text(kTexts)), kTexts);
  for (const std::string& unseen :
       {Text(0), Text(kTexts + 1), std::string("src1"), Text(1) + " ", std::string()}) {
    std::string value = "untouched";
    EXPECT_EQ(index.Find(unseen, &value), 0) << unseen;
    EXPECT_EQ(value, "untouched");
  }
  // A text of any bytes and length, added late, among the others.
  const std::string odd = std::string("A\0B\xE9", 4) + std::string(300, 'x');
  index.Add(odd, kTexts + 1);
  EXPECT_EQ(index.Find(odd), kTexts + 1);
  EXPECT_EQ(index.Find(odd.substr(0, 303)), 0);
}

}  // namespace
}  // namespace t3xfer
