// The stream reads blocks as the run asks for them, in the order of the file, and counts
// them beforehand or when asked.
#include "scan/BlockStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExtractFixture.h"
#include "extract/XferProg.h"

using namespace kx;

namespace t3xfer {
namespace {

TEST(BlockStream, ReadsAlongWithTheRunAndCountsBeforehandOrWhenAsked) {
  kxtest::TempDir dir;
  const std::string path = dir.Write(
      "abc.xtr",
      kxtest::ExtractFile(kXferTypeFernwick, {{{1028, "A1"}}, {{1028, "B2"}}, {{1028, "C3"}}}));
  for (const bool ahead : {false, true}) {
    for (const bool countFirst : {true, false}) {
      SCOPED_TRACE(std::string(countFirst ? "counted beforehand" : "counted when asked") +
                   (ahead ? ", read ahead" : ""));
      BlockStream stream;
      EXPECT_EQ(stream.Open(path, countFirst, ahead).opened, 0);
      ASSERT_NE(stream.Block(2), nullptr);
      EXPECT_EQ(stream.Block(2)->sourceAccount, "B2");
      EXPECT_EQ(stream.Block(1), nullptr) << "gone past";
      EXPECT_EQ(stream.Count(), 3);
      ASSERT_NE(stream.Block(2), nullptr) << "the block last read stays at hand";
      const ScannedBlock* third = stream.Block(3);
      if (countFirst) {
        ASSERT_NE(third, nullptr);
        EXPECT_EQ(third->sourceAccount, "C3");
      } else {
        EXPECT_EQ(third, nullptr) << "passed over by the count";
      }
      EXPECT_EQ(stream.Block(4), nullptr);
      EXPECT_EQ(stream.Count(), 3);
    }
  }
}

// Read ahead, many more blocks than the thread reads before it waits: every block comes
// in its order, whether the stream is read to the end, counted on the way or left early.
TEST(BlockStream, ReadAheadGivesEveryBlockInOrder) {
  kxtest::TempDir dir;
  constexpr int kBlocks = 600;
  std::vector<kxtest::FieldMap> clients;
  for (int i = 1; i <= kBlocks; ++i) clients.push_back({{1028, "S" + std::to_string(i)}});
  const std::string path = dir.Write("many.xtr", kxtest::ExtractFile(kXferTypeFernwick, clients));
  {
    BlockStream stream;
    ASSERT_EQ(stream.Open(path, false, true).opened, 0);
    for (int i = 1; i <= kBlocks; ++i) {
      const ScannedBlock* block = stream.Block(i);
      ASSERT_NE(block, nullptr) << i;
      EXPECT_EQ(block->block, i);
      EXPECT_EQ(block->sourceAccount, "S" + std::to_string(i));
    }
    EXPECT_EQ(stream.Block(kBlocks + 1), nullptr);
    EXPECT_EQ(stream.Count(), kBlocks);
  }
  {
    BlockStream stream;
    ASSERT_EQ(stream.Open(path, false, true).opened, 0);
    ASSERT_NE(stream.Block(70), nullptr);
    EXPECT_EQ(stream.Block(70)->sourceAccount, "S70");
    EXPECT_EQ(stream.Count(), kBlocks);
    EXPECT_EQ(stream.Block(71), nullptr) << "passed over by the count";
  }
  BlockStream leftEarly;
  ASSERT_EQ(leftEarly.Open(path, false, true).opened, 0);
  EXPECT_NE(leftEarly.Block(3), nullptr);
}

}  // namespace
}  // namespace t3xfer
