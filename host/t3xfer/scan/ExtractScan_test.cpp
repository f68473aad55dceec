// The scan reads blocks and fields as the library does, and its reader is its own; read
// through the block stream, as the run and the check read it.
#include "scan/ExtractScan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "scan/BlockStream.h"

#include "ExtractFixture.h"
#include "extract/FieldSet.h"
#include "extract/XferProg.h"
#include "files/KeywordRecord.h"
#include "kxwkw/SysFileOut.h"
#include "kxwxfrt3/kxwxfrt3.h"
#include "scan/FieldsRead.h"

using namespace kx;

namespace t3xfer {
namespace {

using kxtest::FieldMap;

const FieldMap kFirst = {
    {1028, "WILSON404"}, {1031, "Estate of Jean-Fran\xE7ois"}, {1032, "31-12-2023"}};
const FieldMap kSecond = {
    {1028, " SMITH7 "}, {1031, "D\xC3\xA9penses \xC3\xA0 part"}, {1032, "2023"}};

// Block n of the stream, copied (the stream keeps only the block last read); a block
// numbered 0 when the stream has none there.
ScannedBlock Read(BlockStream& stream, int n) {
  const ScannedBlock* block = stream.Block(n);
  return block != nullptr ? *block : ScannedBlock{};
}

TEST(ExtractScan, ReadsEveryBlockAsTheLibraryDoes) {
  kxtest::TempDir dir;
  std::string third = kxtest::ExtractBlock(kXferTypeFernwick, {});
  third.resize(third.size() / 2);  // the file ends inside the last block
  const std::string path =
      dir.Write("a.xtr", kxtest::ExtractFile(kXferTypeFernwick, {kFirst, kSecond}) + third);
  BlockStream stream;
  const ExtractHeader& header = stream.Open(path, false);
  EXPECT_EQ(header.opened, 0);
  EXPECT_TRUE(header.knownType);
  EXPECT_EQ(header.versionFound, "V2024");
  EXPECT_EQ(header.versionExpected, "V2024");
  const int lines = header.blockLines;
  EXPECT_EQ(lines, 1110);

  const ScannedBlock a = Read(stream, 1);
  EXPECT_EQ(a.block, 1);
  EXPECT_EQ(a.firstLine, 2);  // after the header: start line, data, end line
  EXPECT_EQ(a.lastLine, 2 + lines + 1);
  EXPECT_EQ(a.dataLines, lines);
  EXPECT_TRUE(a.endLine);
  EXPECT_FALSE(a.cutShort);
  EXPECT_EQ(a.sourceAccount, "WILSON404");
  EXPECT_EQ(a.name, "Estate of Jean-Fran\xE7ois");
  EXPECT_EQ(a.year, 2023);
  EXPECT_EQ(a.utf8Sequences, 0);
  EXPECT_EQ(a.otherHighBytes, 1);

  const ScannedBlock b = Read(stream, 2);
  EXPECT_EQ(b.block, 2);
  EXPECT_EQ(b.firstLine, a.lastLine + 1);
  EXPECT_EQ(b.sourceAccount, "SMITH7");  // cleaned
  EXPECT_EQ(b.year, 0);                  // a date without its day and month
  EXPECT_EQ(b.utf8Sequences, 2);
  EXPECT_EQ(b.otherHighBytes, 0);

  const ScannedBlock c = Read(stream, 3);
  EXPECT_EQ(c.block, 3);
  EXPECT_FALSE(c.endLine);
  EXPECT_TRUE(c.cutShort);  // the last block, at the end of the file
  EXPECT_GT(c.dataLines, 0);
  EXPECT_LT(c.dataLines, lines);
  EXPECT_EQ(stream.Block(4), nullptr);
  EXPECT_EQ(stream.Count(), 3);
}

// A block without its end line, followed by a start line, is discarded by the reader:
// the scan tells which lines went.
TEST(ExtractScan, LinesDiscardedByAStartLineAreTold) {
  kxtest::TempDir dir;
  std::string file = kxtest::ExtractFile(kXferTypeFernwick, {kFirst, kSecond});
  const size_t end = file.find("####\n");
  ASSERT_NE(end, std::string::npos);
  file.erase(end, 5);  // the first block's end line
  BlockStream joined;
  const long lines = joined.Open(dir.Write("joined.xtr", file), true).blockLines;
  ASSERT_EQ(joined.Count(), 1);
  const ScannedBlock b = Read(joined, 1);
  EXPECT_EQ(b.sourceAccount, "SMITH7");
  EXPECT_EQ(b.discardedFirst, 2);  // the first block's start line and data
  EXPECT_EQ(b.discardedLast, 2 + lines);
  EXPECT_EQ(b.lastLine, 2 + lines + 1 + lines + 1);  // the second block's end line
  BlockStream whole;
  whole.Open(dir.Write("whole.xtr", kxtest::ExtractFile(kXferTypeFernwick, {kFirst})), true);
  ASSERT_EQ(whole.Count(), 1);
  EXPECT_EQ(Read(whole, 1).block, 1);
  EXPECT_EQ(Read(whole, 1).discardedFirst, 0);  // one start line discards nothing
}

// A block that ends early without its end line (a line beyond the field sequence) is
// followed by the rest of its lines as a block of their own: not cut short, and every
// block after it read and counted as without the look past its end.
TEST(ExtractScan, OnlyTheLastBlockWithoutItsEndLineIsCutShort) {
  kxtest::TempDir dir;
  std::string first = kxtest::ExtractBlock(kXferTypeFernwick, kFirst);
  const size_t end = first.rfind("####\n");
  ASSERT_NE(end, std::string::npos);
  first.insert(end, "one more\ntwo more\n");
  const std::string path = dir.Write("long.xtr",
                                     kxtest::ExtractHeader(kXferTypeFernwick) + first +
                                         kxtest::ExtractBlock(kXferTypeFernwick, kSecond));
  for (const bool counted : {false, true}) {
    BlockStream stream;
    const int lines = stream.Open(path, counted).blockLines;
    const ScannedBlock a = Read(stream, 1);
    EXPECT_FALSE(a.endLine);
    EXPECT_FALSE(a.cutShort);
    EXPECT_EQ(a.sourceAccount, "WILSON404");
    EXPECT_EQ(a.lastLine, 2 + lines + 1);  // the line beyond the sequence read with it
    const ScannedBlock rest = Read(stream, 2);
    EXPECT_EQ(rest.firstLine, a.lastLine + 1);
    EXPECT_TRUE(rest.endLine);
    EXPECT_FALSE(rest.cutShort);
    const ScannedBlock b = Read(stream, 3);
    EXPECT_EQ(b.firstLine, rest.lastLine + 1);
    EXPECT_EQ(b.sourceAccount, "SMITH7");
    EXPECT_TRUE(b.endLine);
    EXPECT_EQ(stream.Block(4), nullptr);
    EXPECT_EQ(stream.Count(), 3);
  }
}

// Empty or blank lines after the last end line (or the header), which the reader reads as
// one more block, are no block: counted apart, as the file's end. After a block that
// lacks its end line, or with any other character, they are a block cut short.
TEST(ExtractScan, EmptyLinesAfterTheLastEndLineAreNoBlock) {
  const std::string header = kxtest::ExtractHeader(kXferTypeFernwick);
  const std::string whole = header + kxtest::ExtractBlock(kXferTypeFernwick, kFirst);
  std::string noEndLine = kxtest::ExtractBlock(kXferTypeFernwick, kFirst);
  noEndLine.replace(noEndLine.rfind("####\n"), 5, "one more\n");  // a line beyond the sequence
  struct Case {
    const char* name;
    std::string content;
    int blocks;
    long emptyLines;  // TrailingEmptyLines
    bool lastCutShort;
  };
  const Case cases[] = {
      {"end line last", whole, 1, 0, false},
      {"an empty line", whole + "\n", 1, 1, false},
      {"empty and blank lines", whole + "\n\r\n \t \n  \r\n", 1, 4, false},
      {"blank lines without a line end", whole + "\n  ", 1, 2, false},
      {"after the header", header + "\n\n", 0, 2, false},
      // The reader makes several blocks of them: still no block.
      {"more empty lines than a block holds", whole + std::string(3000, '\n'), 1, 3000, false},
      {"more than a block after the header", header + std::string(3000, '\n'), 0, 3000, false},
      {"a character", whole + "\n.\n", 2, 0, true},
      {"a start line", whole + "#{\n", 2, 0, true},
      {"after a block without its end line", header + noEndLine + "\n", 2, 0, true},
  };
  kxtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("e.xtr", c.content);
    for (const bool counted : {false, true}) {
      BlockStream stream;
      stream.Open(path, counted);
      const ScannedBlock last = Read(stream, c.blocks);
      EXPECT_EQ(stream.Block(c.blocks + 1), nullptr);
      EXPECT_EQ(stream.Count(), c.blocks);
      EXPECT_EQ(stream.TrailingEmptyLines(), c.emptyLines);
      EXPECT_EQ(stream.TrailingBlocks() > 1, c.emptyLines > 2000);
      EXPECT_EQ(stream.Ended(), c.blocks);
      if (c.blocks > 0) {
        EXPECT_EQ(last.block, c.blocks);  // the block before the empty lines stays at hand
        EXPECT_EQ(last.cutShort, c.lastCutShort);
      }
    }
  }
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
    BlockStream stream;
    const ExtractHeader& h = stream.Open(dir.Write("h.xtr", c.content), false);
    EXPECT_EQ(h.opened, c.opened) << c.name;
    EXPECT_EQ(h.empty, c.empty) << c.name;
    EXPECT_EQ(h.knownType, c.knownType) << c.name;
    EXPECT_EQ(h.versionFound, c.versionFound) << c.name;
    if (c.knownType) {
      EXPECT_EQ(h.versionExpected, "V2024") << c.name;
    }
  }
  BlockStream missing;
  EXPECT_EQ(missing.Open((dir.path() / "missing.xtr").string(), false).opened, 1);
  EXPECT_EQ(missing.Block(1), nullptr);
  EXPECT_EQ(missing.Count(), 0);
  EXPECT_EQ(KnownTypeCodes(), (std::vector<std::string>{"QL", "FW3"}));
  EXPECT_EQ(TypeCodeOf("FW3 T3 extract 2024.2 V2024"), "FW3");
  EXPECT_EQ(TypeCodeOf("qlx extract"), "QL");
  EXPECT_EQ(TypeCodeOf("FW T3"), "");
}

// A block whose every line holds data names exactly the fields that no part of the
// conversion reads, each with its line and its cleaned text, leaving out those that clean
// to nothing; and the read fields longer than field access keeps, as the reader stored
// them (leading blanks removed, at most 100 characters).
TEST(ExtractScan, NamesTheFieldsNothingReadsAndTheReadFieldsThatAreCut) {
  struct Package {
    int xferType;
    size_t unread;  // fields of the package's block that nothing reads
  };
  for (const Package& package : {Package{kXferTypeFernwick, 122}, Package{kXferTypeQuillan, 229}}) {
    const std::vector<int>& sequence = kxtest::FieldsInLineOrder(package.xferType);
    FieldMap filled;
    for (int field : sequence) filled[field] = "v" + std::to_string(field);
    kxtest::TempDir dir;
    FieldSet read;
    read.Add(FieldsReadOf(package.xferType));
    std::vector<int> unread;
    for (int field : sequence)
      if (!read.Contains(field)) unread.push_back(field);
    ASSERT_EQ(unread.size(), package.unread);
    const std::string name(95, 'N');
    filled[1031] = "   " + name;                // read, cut to 80
    filled[unread[0]] = std::string(120, 'x');  // stored as 100
    filled[unread[1]] = "NIL";                  // cleans to nothing
    filled[unread[2]] = "<@note/@>";
    BlockStream stream;
    stream.Open(dir.Write("f.xtr", kxtest::ExtractFile(package.xferType, {{}, filled})), false);
    EXPECT_TRUE(Read(stream, 1).unread.empty());
    const ScannedBlock b = Read(stream, 2);
    ASSERT_EQ(b.block, 2);
    auto lineOf = [&](int field) {
      const long k = std::find(sequence.begin(), sequence.end(), field) - sequence.begin();
      return b.firstLine + 1 + k;  // after the block's start line
    };
    std::vector<int> told;
    for (const SourceField& f : b.unread) {
      told.push_back(f.field);
      EXPECT_EQ(f.line, lineOf(f.field)) << f.field;
      EXPECT_EQ(f.text, f.field == unread[0] ? std::string(100, 'x') : filled[f.field]) << f.field;
    }
    std::vector<int> expected(unread.begin(), unread.end());
    expected.erase(expected.begin() + 1, expected.begin() + 3);
    EXPECT_EQ(told, expected);
    ASSERT_EQ(b.overLong.size(), 1u);
    EXPECT_EQ(b.overLong[0].field, 1031);
    EXPECT_EQ(b.overLong[0].line, lineOf(1031));
    EXPECT_EQ(b.overLong[0].text, name);
    EXPECT_EQ(b.name, name.substr(0, 80));  // the name as the library reads it, after the scan
  }
}

// The scan's reader lives in t3xfer, the run's inside the shared library: a whole
// conversion run between two blocks of a scan leaves the scan where it was.
TEST(ExtractScan, ReaderIsApartFromTheSharedLibrary) {
  kxtest::TempDir dir;
  const std::string scanned =
      dir.Write("scan.xtr", kxtest::ExtractFile(kXferTypeFernwick, {kFirst, kSecond}));
  const std::string converted = dir.Write(
      "run.xtr", kxtest::ExtractFile(kXferTypeQuillan, {{{1031, "Other"}}, {{1031, "Other 2"}}}));
  BlockStream stream;
  ASSERT_EQ(stream.Open(scanned, false).opened, 0);
  EXPECT_EQ(Read(stream, 1).sourceAccount, "WILSON404");
  // No host database: every client is skipped, but the run reads every block of its file.
  int skipped = 0;
  XferT3_SetCallBack(1, &skipped, [](void* context, int code, const char*) {
    if (code == 12) ++*static_cast<int*>(context);
    return 0;
  });
  SysFileOut keywordFile;  // one keyword record: the run refuses a keyword file without any
  keywordFile.AddSection(kxwhost::kKeywordSectionFile,
                         kxwhost::kKeywordRecordSection,
                         kxwhost::KeywordSectionBytes({KeywordRecord{1, 0, 0, 0, 0}}));
  ASSERT_TRUE(keywordFile.Write((dir.path() / "kw.bin").string()));
  std::string keywords = (dir.path() / "kw.bin").string();
  EXPECT_EQ(Xfer_T3(0, converted.c_str(), keywords.data(), "", "", 0, 2024, 0, 0, 0, 1, 100), 0);
  XferT3_SetCallBack(1, nullptr, nullptr);
  EXPECT_EQ(skipped, 2);
  const ScannedBlock second = Read(stream, 2);
  EXPECT_EQ(second.block, 2);
  EXPECT_EQ(second.sourceAccount, "SMITH7");
  EXPECT_EQ(stream.Block(3), nullptr);
}

}  // namespace
}  // namespace t3xfer
