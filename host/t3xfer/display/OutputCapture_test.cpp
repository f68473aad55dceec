#include "display/OutputCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "display/StdoutRedirect_test.h"

namespace t3xfer {
namespace {

using Lines = std::vector<std::string>;

TEST(OutputCaptureTest, SplitsAtLineEndsAndKeepsTheLineNotYetEnded) {
  std::string text = "one\n\ntwo\nthr";
  EXPECT_EQ(TakeCompleteLines(&text), (Lines{"one", "two"}));
  EXPECT_EQ(text, "thr");
  text += "ee\n";
  EXPECT_EQ(TakeCompleteLines(&text), Lines{"three"});
  EXPECT_EQ(text, "");
}

// The library's buffered printf lines are taken at each boundary, a line cut by the
// boundary is finished at the next one, and the host's own lines reach the real
// standard output without ever entering the capture.
TEST(OutputCaptureTest, TakesThePrintedLinesAtEachBoundary) {
  StdoutRedirect terminal;
  OutputCapture capture;
  std::string error;
  std::printf("before\n");
  ASSERT_TRUE(capture.Start(&error)) << error;
  std::printf("\n*** Warning *** framed\n\nData truncated in R");
  std::fprintf(capture.Out(), "host line\n");
  std::fflush(capture.Out());
  EXPECT_EQ(capture.TakeLines(), Lines{"*** Warning *** framed"});
  std::printf("awField\n");
  for (int i = 0; i < 2000; ++i) std::printf("line %d\n", i);  // more than a stdio buffer
  Lines many = capture.TakeLines();
  ASSERT_EQ(many.size(), 2001u);
  EXPECT_EQ(many.front(), "Data truncated in RawField");
  EXPECT_EQ(many.back(), "line 1999");
  EXPECT_EQ(capture.TakeLines(), Lines{});
  std::printf("last without end");
  EXPECT_EQ(capture.Stop(), Lines{"last without end"});
  EXPECT_FALSE(capture.OutFailed());
  std::printf("after\n");
  EXPECT_EQ(terminal.Restore(), "before\nhost line\nafter\n");
}

TEST(OutputCaptureTest, AWriteErrorOnTheRealOutputIsKept) {
  StdoutRedirect full("/dev/full");
  OutputCapture capture;
  std::string error;
  ASSERT_TRUE(capture.Start(&error)) << error;
  std::fprintf(capture.Out(), "summary\n");
  capture.Stop();
  EXPECT_TRUE(capture.OutFailed());
}

}  // namespace
}  // namespace t3xfer
