#include "CapturedOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>

namespace {

using kxtest::CapturedOutput;

// Buffered C streams and C++ streams both reach the descriptor; what was written before
// the capture is not in it, and each descriptor keeps its own text.
TEST(CapturedOutput, TakesWhatEitherDescriptorGetsWhileItLives) {
  std::printf("before, not captured\n");
  CapturedOutput output(kxtest::kStandardOutput);
  {
    CapturedOutput errors(kxtest::kStandardError);
    std::printf("a line\n");
    std::cout << "from a C++ stream\n";
    std::fputs("an error\n", stderr);
    EXPECT_EQ(errors.Stop(), "an error\n");
    EXPECT_EQ(errors.Stop(), "an error\n");  // stopped once
    std::fputs("after the capture\n", stderr);
  }
  std::printf("no line end");
  EXPECT_EQ(output.Stop(), "a line\nfrom a C++ stream\nno line end");
}

TEST(CapturedOutput, NothingWrittenIsEmpty) {
  CapturedOutput output(kxtest::kStandardOutput);
  EXPECT_EQ(output.Stop(), "");
}

}  // namespace
