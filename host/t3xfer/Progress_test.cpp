/*
 * Lets Progress write into a temporary file and compares the text that comes out. The helper feeds
 * it the merged clients first and then the skipped ones, and the tests vary the flags for plain
 * lines, terminal redraws and no output.
 */
#include "Progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace t3xfer {
namespace {

// Runs a display over `merged` merged and `skipped` skipped clients and returns what it drew.
std::string Draw(int expected, bool enabled, bool terminal, int merged, int skipped) {
  std::FILE* f = std::tmpfile();
  {
    Progress p(expected, enabled, terminal, f);
    for (int i = 0; i < merged; ++i) p.Merged();
    for (int i = 0; i < skipped; ++i) p.Skipped();
    p.Finish();
    EXPECT_EQ(p.merged(), merged);
    EXPECT_EQ(p.skipped(), skipped);
  }
  std::string out(4096, '\0');
  std::rewind(f);
  out.resize(std::fread(out.data(), 1, out.size(), f));
  std::fclose(f);
  return out;
}

TEST(ProgressTest, PlainLinesAtEveryTenthOnAFileOrPipe) {
  std::string out = Draw(100, true, false, 95, 5);
  // The step is (100 + 9) / 10 = 10, so lines come at 10, 20 and on to 100.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 10);
  EXPECT_EQ(out.find('\r'), std::string::npos);
  EXPECT_EQ(out.rfind("10 of 100 clients, 0 skipped\n", 0), 0u);
  EXPECT_NE(out.find("100 of 100 clients, 5 skipped\n"), std::string::npos);
}

TEST(ProgressTest, OneLineRedrawnInPlaceOnATerminal) {
  std::string out = Draw(3, true, true, 2, 1);
  EXPECT_EQ(out.front(), '\r');
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  // Redraws within 100 ms of the last are dropped, so only the forced one in Finish is sure to
  // show the final counts.
  EXPECT_NE(out.find("\r3 of 3 clients (100%), 1 skipped \n"), std::string::npos) << out;
}

TEST(ProgressTest, QuietDrawsNothing) {
  EXPECT_EQ(Draw(10, false, true, 10, 0), "");
  EXPECT_EQ(Draw(10, false, false, 10, 0), "");
}

}  // namespace
}  // namespace t3xfer
