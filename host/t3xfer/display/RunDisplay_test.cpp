#include "display/RunDisplay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/StdoutRedirect_test.h"
#include "scan/OutcomePrint_test.h"

namespace t3xfer {
namespace {

using testing::HasSubstr;

using Lines = std::vector<std::string>;

std::vector<ScannedBlock> ThreeBlocks() {
  std::vector<ScannedBlock> blocks(3);
  const char* names[] = {"Estate of Mary Wilson",
                         "Jean-Fran\xE7ois Trust",
                         "The Third Family Trust of the Wellington Crescent Lakeshore Drive"};
  for (size_t i = 0; i < 3; ++i) {
    blocks[i].block = static_cast<int>(i) + 1;
    blocks[i].sourceAccount = "SRC" + std::to_string(i + 1);
    blocks[i].name = names[i];
    blocks[i].year = 2023;
  }
  return blocks;
}

// Ends the next block as the convert command does at code 11 (merged) or 12.
BlockOutcome End(RunDisplay& display, bool merged, long account = 0) {
  BlockOutcome outcome = display.TakeBlock();
  outcome.status = merged ? BlockStatus::Stored : BlockStatus::Skipped;
  outcome.account = account;
  if (!merged) outcome.reason = "image too large";
  display.Show(outcome);
  return outcome;
}

struct Shown {
  std::string out;       // standard output
  std::string progress;  // the progress stream
  std::vector<BlockOutcome> outcomes;
};

// Plays a run of three blocks in which the library prints as it does: the check-point
// line before the first block, warnings inside blocks, and a line after the last
// boundary, when --max-clients ended the run on block 3.
Shown Play(Verbosity verbosity) {
  setenv("LC_ALL", "C.UTF-8", 1);  // names are shown as UTF-8
  StdoutRedirect terminal;
  std::FILE* progress = std::tmpfile();
  Shown shown;
  {
    RunDisplay display(ThreeBlocks(), verbosity, false, progress);
    std::string error;
    EXPECT_TRUE(display.Start(&error)) << error;
    std::printf("Read 2 account numbers from old check point file\nData truncated in RawField\n");
    shown.outcomes.push_back(End(display, true, 41));
    std::printf("Client image too large (18811 bytes), client not stored\n");
    shown.outcomes.push_back(End(display, false));
    std::printf("Data truncated in RawField\n");
    display.Finish(false);
  }
  shown.out = terminal.Restore();
  std::string text(4096, '\0');
  std::rewind(progress);
  text.resize(std::fread(text.data(), 1, text.size(), progress));
  std::fclose(progress);
  shown.progress = text;
  return shown;
}

TEST(RunDisplayTest, EveryLibraryLineIsNamedAfterItsBlock) {
  Shown shown = Play(Verbosity::Normal);
  EXPECT_EQ(
      shown.out,
      "Read 2 account numbers from old check point file\n"
      "client 1, SRC1, Estate of Mary Wilson: Data truncated in RawField\n"
      "client 2, SRC2, Jean-Fran\xC3\xA7ois Trust: Client image too large (18811 bytes), client not stored\n"
      "client 3, SRC3, The Third Family Trust of the Wellingto\xE2\x80\xA6: Data truncated in RawField\n");
  const BlockOutcome stored{.block = 1,
                            .account = 41,
                            .sourceAccount = "SRC1",
                            .name = "Estate of Mary Wilson",
                            .year = 2023,
                            .status = BlockStatus::Stored,
                            .reason = "",
                            .lines = {"Data truncated in RawField"},
                            .unread = {}};
  const BlockOutcome skipped{.block = 2,
                             .sourceAccount = "SRC2",
                             .name = "Jean-Fran\xE7ois Trust",  // kept as the host's text
                             .year = 2023,
                             .status = BlockStatus::Skipped,
                             .reason = "image too large",
                             .lines = {"Client image too large (18811 bytes), client not stored"},
                             .unread = {}};
  EXPECT_EQ(shown.outcomes, (std::vector<BlockOutcome>{stored, skipped}));
  EXPECT_EQ(shown.progress, "1 of 3 clients (33%), 0 skipped\n2 of 3 clients (66%), 1 skipped\n");
}

TEST(RunDisplayTest, QuietShowsNothingAndVerboseEveryResult) {
  Shown quiet = Play(Verbosity::Quiet);
  EXPECT_EQ(quiet.out, "Read 2 account numbers from old check point file\n");
  EXPECT_EQ(quiet.progress, "");
  EXPECT_EQ(quiet.outcomes.size(), 2u);
  EXPECT_EQ(quiet.outcomes[1].lines.size(), 1u) << "the lines are kept for reports";

  Shown verbose = Play(Verbosity::Verbose);
  EXPECT_THAT(verbose.out,
              HasSubstr("client 1, SRC1, Estate of Mary Wilson: stored as account 41\n"));
  EXPECT_THAT(verbose.out, HasSubstr(": skipped: image too large\n"));
}

// Without a scan of the file a block is known by its position; after a complete run,
// lines printed after the last block belong to the run.
TEST(RunDisplayTest, WithoutAScanBlocksAreKnownByTheirPlace) {
  StdoutRedirect terminal;
  RunDisplay display(std::vector<ScannedBlock>{}, Verbosity::Normal, false, std::tmpfile());
  std::string error;
  ASSERT_TRUE(display.Start(&error));
  std::printf("Data truncated in RawField\n");
  End(display, true, 7);
  std::printf("Conversion stopped\n");
  display.Finish(true);
  EXPECT_EQ(terminal.Restore(), "client 1: Data truncated in RawField\nConversion stopped\n");
}

}  // namespace
}  // namespace t3xfer
