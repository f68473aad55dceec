#include "display/Progress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace t3xfer {
namespace {

using testing::HasSubstr;
using testing::Not;

std::string ReadBack(std::FILE* f) {
  std::string out(1 << 16, '\0');
  std::rewind(f);
  out.resize(std::fread(out.data(), 1, out.size(), f));
  std::fclose(f);
  return out;
}

// Runs a display over `merged` merged and `skipped` skipped blocks and returns what it drew.
std::string Draw(int expected, bool enabled, bool terminal, int merged, int skipped,
                 bool complete = true) {
  std::FILE* f = std::tmpfile();
  Progress p(expected, enabled, terminal, f);
  for (int i = 0; i < merged; ++i) p.Merged();
  for (int i = 0; i < skipped; ++i) p.Skipped();
  p.Finish(complete);
  EXPECT_EQ(p.merged(), merged);
  EXPECT_EQ(p.skipped(), skipped);
  return ReadBack(f);
}

std::string LastLine(const std::string& out) {
  std::string text = out.substr(0, out.find_last_not_of('\n') + 1);
  return text.substr(std::max(text.find_last_of("\n\r"), text.rfind("\033[K") + 2) + 1);
}

TEST(ProgressTest, PlainLinesAtEveryTenthOnAFileOrPipe) {
  std::string out = Draw(100, true, false, 95, 5);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 10);
  EXPECT_THAT(out, Not(HasSubstr("\r")));
  EXPECT_EQ(out.rfind("10 of 100 clients (10%), 0 skipped\n", 0), 0u);
  EXPECT_EQ(LastLine(out), "100 of 100 clients (100%), 5 skipped");
}

TEST(ProgressTest, OneLineRedrawnInPlaceOnATerminal) {
  std::string out = Draw(3, true, true, 2, 1);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(LastLine(out), "3 of 3 clients (100%), 1 skipped");
}

// The denominator is the number of blocks: it grows when more come than were counted
// (never past 100 %), and a complete run ends on the blocks it found; a run stopped early
// ends on what it did.
TEST(ProgressTest, TheLastLineAgreesWithTheBlocksDone) {
  struct Case {
    int expected, merged, skipped;
    bool complete, terminal;
    const char* last;
  } cases[] = {
      {408, 409, 0, true, false, "409 of 409 clients (100%), 0 skipped"},
      {408, 400, 9, true, true, "409 of 409 clients (100%), 9 skipped"},
      {842, 380, 3, true, false, "383 of 383 clients (100%), 3 skipped"},
      {300, 5, 0, false, false, "5 of 300 clients (1%), 0 skipped"},
      {0, 0, 0, true, false, "0 of 0 clients (0%), 0 skipped"},
  };
  for (const Case& c : cases) {
    std::string out = Draw(c.expected, true, c.terminal, c.merged, c.skipped, c.complete);
    EXPECT_EQ(LastLine(out), c.last) << out;
    for (size_t at = out.find('('); at != std::string::npos; at = out.find('(', at + 1)) {
      EXPECT_LE(std::stoi(out.substr(at + 1)), 100) << out;
    }
  }
}

TEST(ProgressTest, QuietDrawsNothing) {
  EXPECT_EQ(Draw(10, false, true, 10, 0), "");
  EXPECT_EQ(Draw(10, false, false, 10, 0), "");
}

// A line written while the progress is drawn in place clears it, stands on its own line,
// and the progress is drawn again after it.
TEST(ProgressTest, LinesNeverShareTheProgressLine) {
  std::FILE* f = std::tmpfile();
  Progress p(10, true, true, f);
  p.Merged();
  p.Line(f, "client 2: Data truncated in RawField");
  p.Finish(false);
  EXPECT_EQ(ReadBack(f),
            "\r\033[K1 of 10 clients (10%), 0 skipped"
            "\r\033[Kclient 2: Data truncated in RawField\n"
            "\r\033[K1 of 10 clients (10%), 0 skipped"
            "\r\033[K1 of 10 clients (10%), 0 skipped\n");
}

}  // namespace
}  // namespace t3xfer
