// Accum, the byte accumulator.
#include <gtest/gtest.h>

#include <string>

#include "kxwflat/kxwflat.h"

namespace {

TEST(AccumTest, GrowsAndKeepsEveryByte) {
  // Pieces of 0 to 6 bytes take both growth paths: at 6 bytes needed, 4 + 3 = 7 suffices; at 10, 7
  // + 3 just fits; at 15, 13 falls short, so capacity becomes 15.
  Accum accum(4, 3);
  std::string all;
  for (int i = 0; i < 50; ++i) {
    std::string piece(static_cast<size_t>(i % 7), static_cast<char>('a' + i % 26));
    ASSERT_TRUE(accum.AddData(piece.data(), static_cast<int>(piece.size())));
    all += piece;
  }
  ASSERT_EQ(accum.Count(), static_cast<int>(all.size()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(accum.Data()), all.size()), all);
  EXPECT_FALSE(accum.AddData("x", -1));
  EXPECT_FALSE(accum.AddData(nullptr, 2));
  EXPECT_TRUE(accum.AddData(nullptr, 0));
  // No buffer is allocated up front, and step 0 is raised to 1, so the first append allocates
  // exactly 3 bytes.
  Accum empty(0, 0);
  EXPECT_TRUE(empty.AddData("abc", 3));
  EXPECT_EQ(empty.Count(), 3);
}

}  // namespace
