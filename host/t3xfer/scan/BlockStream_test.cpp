// The stream reads blocks as the run asks for them, in the order of the file, and counts
// them beforehand or when asked.
#include "scan/BlockStream.h"

#include <gtest/gtest.h>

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
  for (const bool countFirst : {true, false}) {
    SCOPED_TRACE(countFirst ? "counted beforehand" : "counted when asked");
    BlockStream stream;
    EXPECT_EQ(stream.Open(path, countFirst).opened, 0);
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

}  // namespace
}  // namespace t3xfer
