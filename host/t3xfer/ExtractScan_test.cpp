// The scan reads blocks and fields as the library does, and its reader is its own.
#include "ExtractScan.h"

#include <gtest/gtest.h>

#include "ExtractFixture.h"
#include "KeywordRecord.h"
#include "extract/XferProg.h"
#include "kxwkw/SysFileOut.h"
#include "kxwxfrt3/kxwxfrt3.h"

using namespace kx;

namespace t3xfer {
namespace {

using kxtest::FieldMap;

const FieldMap kFirst = {{1028, "WILSON404"}, {1031, "Estate of Jean-Fran\xE7ois"}, {1032, "31-12-2023"}};
const FieldMap kSecond = {{1028, " SMITH7 "}, {1031, "D\xC3\xA9penses \xC3\xA0 part"}, {1032, "2023"}};

TEST(ExtractScan, ReadsEveryBlockAsTheLibraryDoes) {
  kxtest::TempDir dir;
  std::string third = kxtest::ExtractBlock(XFER_TYPE_FERNWICK, {});
  third.resize(third.size() / 2);  // the file ends inside the last block
  const std::string path = dir.Write(
      "a.xtr", kxtest::ExtractFile(XFER_TYPE_FERNWICK, {kFirst, kSecond}) + third);
  const ExtractListing listing = ScanExtract(path);
  EXPECT_EQ(listing.header.opened, 0);
  EXPECT_TRUE(listing.header.knownType);
  EXPECT_EQ(listing.header.versionFound, "V2024");
  EXPECT_EQ(listing.header.versionExpected, "V2024");
  ASSERT_EQ(listing.blocks.size(), 3u);
  const int lines = listing.header.blockLines;
  EXPECT_EQ(lines, 1110);

  const ScannedBlock& a = listing.blocks[0];
  EXPECT_EQ(a.block, 1);
  EXPECT_EQ(a.firstLine, 2);                // after the header: start line, data, end line
  EXPECT_EQ(a.lastLine, 2 + lines + 1);
  EXPECT_EQ(a.dataLines, lines);
  EXPECT_TRUE(a.endLine);
  EXPECT_EQ(a.sourceAccount, "WILSON404");
  EXPECT_EQ(a.name, "Estate of Jean-Fran\xE7ois");
  EXPECT_EQ(a.year, 2023);
  EXPECT_EQ(a.utf8Sequences, 0);
  EXPECT_EQ(a.otherHighBytes, 1);

  const ScannedBlock& b = listing.blocks[1];
  EXPECT_EQ(b.firstLine, a.lastLine + 1);
  EXPECT_EQ(b.sourceAccount, "SMITH7");     // cleaned
  EXPECT_EQ(b.year, 0);                     // a date without its day and month
  EXPECT_EQ(b.utf8Sequences, 2);
  EXPECT_EQ(b.otherHighBytes, 0);

  const ScannedBlock& c = listing.blocks[2];
  EXPECT_FALSE(c.endLine);
  EXPECT_GT(c.dataLines, 0);
  EXPECT_LT(c.dataLines, lines);
}

// A block without its end line, followed by a start line, is discarded by the reader:
// the scan tells which lines went.
TEST(ExtractScan, LinesDiscardedByAStartLineAreTold) {
  kxtest::TempDir dir;
  std::string file = kxtest::ExtractFile(XFER_TYPE_FERNWICK, {kFirst, kSecond});
  const size_t end = file.find("####\n");
  ASSERT_NE(end, std::string::npos);
  file.erase(end, 5);  // the first block's end line
  const ExtractListing listing = ScanExtract(dir.Write("joined.xtr", file));
  ASSERT_EQ(listing.blocks.size(), 1u);
  const ScannedBlock& b = listing.blocks[0];
  EXPECT_EQ(b.sourceAccount, "SMITH7");
  const long lines = listing.header.blockLines;
  EXPECT_EQ(b.discardedFirst, 2);             // the first block's start line and data
  EXPECT_EQ(b.discardedLast, 2 + lines);
  EXPECT_EQ(b.lastLine, 2 + lines + 1 + lines + 1);  // the second block's end line
  const ExtractListing whole = ScanExtract(dir.Write("whole.xtr", kxtest::ExtractFile(XFER_TYPE_FERNWICK, {kFirst})));
  ASSERT_EQ(whole.blocks.size(), 1u);
  EXPECT_EQ(whole.blocks[0].discardedFirst, 0);  // one start line discards nothing
}

TEST(ExtractScan, JudgesTheHeader) {
  struct Case {
    const char* name;
    std::string content;
    int opened;
    bool empty;
    bool knownType;
    const char* versionFound;
  };
  const Case cases[] = {
      {"empty file", "", 2, true, false, ""},
      {"no header", "name,account\n", 2, false, false, ""},
      {"byte-order mark", "\xEF\xBB\xBF#{FW3 V2024\n", 2, false, false, ""},
      {"unknown type", "#{XYZ extract V2024\n", 2, false, false, "V2024"},
      {"old version", "#{FW3 extract V2023\n", 4, false, true, "V2023"},
      {"no version", "#{QL extract\n", 4, false, true, ""},
      {"good", "#[ql extract V2024\n", 0, false, true, "V2024"},
  };
  kxtest::TempDir dir;
  for (const Case& c : cases) {
    ExtractScan scan;
    const ExtractHeader& h = scan.Open(dir.Write("h.xtr", c.content));
    EXPECT_EQ(h.opened, c.opened) << c.name;
    EXPECT_EQ(h.empty, c.empty) << c.name;
    EXPECT_EQ(h.knownType, c.knownType) << c.name;
    EXPECT_EQ(h.versionFound, c.versionFound) << c.name;
    if (c.knownType) {
      EXPECT_EQ(h.versionExpected, "V2024") << c.name;
    }
  }
  ExtractScan scan;
  EXPECT_EQ(scan.Open((dir.path() / "missing.xtr").string()).opened, 1);
  ScannedBlock block;
  EXPECT_FALSE(scan.Next(&block));
  EXPECT_EQ(KnownTypeCodes(), (std::vector<std::string>{"QL", "FW3"}));
}

// The scan's reader lives in t3xfer, the run's inside the shared library: a whole
// conversion run between two blocks of a scan leaves the scan where it was.
TEST(ExtractScan, ReaderIsApartFromTheSharedLibrary) {
  kxtest::TempDir dir;
  const std::string scanned = dir.Write("scan.xtr", kxtest::ExtractFile(XFER_TYPE_FERNWICK, {kFirst, kSecond}));
  const std::string converted =
      dir.Write("run.xtr", kxtest::ExtractFile(XFER_TYPE_QUILLAN, {{{1031, "Other"}}, {{1031, "Other 2"}}}));
  ExtractScan scan;
  ASSERT_EQ(scan.Open(scanned).opened, 0);
  ScannedBlock block;
  ASSERT_TRUE(scan.Next(&block));
  EXPECT_EQ(block.sourceAccount, "WILSON404");
  // No host database: every client is skipped, but the run reads every block of its file.
  int skipped = 0;
  XferT3_SetCallBack(1, &skipped, [](void* context, int code, const char*) {
    if (code == 12) ++*static_cast<int*>(context);
    return 0;
  });
  SysFileOut keywordFile;  // one keyword record: the run refuses a keyword file without any
  keywordFile.AddSection(kxwhost::kKeywordSectionFile, kxwhost::kKeywordRecordSection,
                         kxwhost::KeywordSectionBytes({KeywordRecord{1, 0, 0, 0, 0}}));
  ASSERT_TRUE(keywordFile.Write((dir.path() / "kw.bin").string()));
  std::string keywords = (dir.path() / "kw.bin").string();
  EXPECT_EQ(Xfer_T3(0, converted.c_str(), keywords.data(), "", "", 0, 2024, 0, 0, 0, 1, 100), 0);
  XferT3_SetCallBack(1, nullptr, nullptr);
  EXPECT_EQ(skipped, 2);
  ASSERT_TRUE(scan.Next(&block));
  EXPECT_EQ(block.block, 2);
  EXPECT_EQ(block.sourceAccount, "SMITH7");
  EXPECT_FALSE(scan.Next(&block));
}

}  // namespace
}  // namespace t3xfer
