#include "display/OutputCapture.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "display/StdoutRedirect_test.h"
#include "files/TemporaryFolder.h"

namespace t3xfer {
namespace {

using testing::HasSubstr;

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

// When the capture's file takes no more (a full temporary folder) the lines are gone: the
// next take says so and the failure is noted as the temporary folder's, never left on the
// standard output, which was not at fault; the capture goes on once writes succeed again.
TEST(OutputCaptureTest, LinesTheCaptureCouldNotWriteAreToldAsLost) {
  ForgetTemporaryFailure();
  StdoutRedirect terminal;
  OutputCapture capture;
  std::string error;
  ASSERT_TRUE(capture.Start(&error)) << error;
  std::printf("kept\n");
  EXPECT_EQ(capture.TakeLines(), Lines{"kept"});
  EXPECT_FALSE(capture.LinesLost());
  std::fflush(stdout);
  const int captureFd = dup(1);
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  dup2(full, 1);  // as a capture file on a full disk
  close(full);
  for (int i = 0; i < 1000; ++i) std::printf("lost line %d\n", i);  // beyond a stdio buffer
  EXPECT_EQ(capture.TakeLines(), Lines{});
  EXPECT_TRUE(capture.LinesLost());
  EXPECT_EQ(std::ferror(stdout), 0);
  EXPECT_THAT(TemporaryFailure(), HasSubstr(": No space left on device"));
  dup2(captureFd, 1);
  close(captureFd);
  std::printf("after\n");
  EXPECT_EQ(capture.TakeLines(), Lines{"after"});
  EXPECT_FALSE(capture.LinesLost());
  EXPECT_EQ(capture.Stop(), Lines{});
  EXPECT_FALSE(capture.OutFailed());
  EXPECT_EQ(std::ferror(stdout), 0);
  EXPECT_EQ(terminal.Restore(), "");
  ForgetTemporaryFailure();
}

}  // namespace
}  // namespace t3xfer
