/*
 * Feeds the extraction file reader small files built byte by byte and checks how it opens them,
 * cuts them into blocks and reports trouble. Content goes to a temporary file, XferLdr opens it
 * with the package's converters, and successive LoadClient calls fill CltBuff and CltFieldIdx,
 * whose texts are compared with the expected lines. The reader's state is process-wide, so a file
 * opened through OpenFile or XferLdr is closed again before its test ends, by OpenFile's
 * destructor or a CloseXfer call. Several contents are sized to meet the reader's limits: 100
 * stored and 200 read characters of a line, 64000 buffer bytes, 65536-byte chunks.
 */
#include "extract/Reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "CapturedDiagnostics.h"
#include "ExtractFixture.h"

using namespace kx;

namespace {

using kxtest::TempDir;

// The "T3" does no harm: the version is taken from the first upper-case 'V' after "#{", which
// gives "V2024". The header's 15 bytes count where a test places text against a chunk boundary.
const std::string kHeader = "#{FW3 T3 V2024\n";
constexpr int kFernwickLines = 1110;
// The two-byte line ends, which a chunk boundary can split. The explicit length 2 keeps the NUL,
// which would otherwise end the literal.
const std::vector<std::string> kPairLineEnds = {"\r\n", "\n\r", std::string("\r\0", 2)};
const std::vector<std::string> kLineEnds = {"\r\n", "\n", "\n\r", std::string("\r\0", 2)};

// The stored text of line k of the current block.
std::string Line(int k) { return CltBuff() + CltFieldIdx()[k]; }

// Stored lines 1..n of the current block.
std::vector<std::string> Lines(int n) {
  // n may be one more than the lines stored: that entry of CltFieldIdx is 0 and offset 0 of
  // CltBuff holds a NUL, so the extra line reads as "". A stored empty line reads the same, so a
  // test that must tell the two apart looks at the offsets.
  std::vector<std::string> lines;
  for (int k = 1; k <= n; ++k) lines.push_back(Line(k));
  return lines;
}

// Opens content as an extraction file; CloseXfer at the end of the scope.
class OpenFile {
 public:
  // XferLdr first closes whatever is open, so two OpenFile objects alive together would share the
  // reader, and the end of either would close it for both.
  explicit OpenFile(const std::string& content) {
    path_ = dir_.Write("in.xtr", content);
    result_ = XferLdr(path_.c_str(), PackageConverters());
  }
  // The body runs before dir_ is destroyed, so the reader has closed the file by then.
  ~OpenFile() { CloseXfer(); }
  int result() const { return result_; }
  const std::string& path() const { return path_; }

 private:
  TempDir dir_;
  std::string path_;
  int result_ = -1;
};

TEST(XferLdr, ResultCodesAndMessages) {
  struct Case {
    const char* name;
    std::string content;
    int result;
    std::string message;
  };
  const std::string noHeader = "No header at top of input file to indicate conversion type\n";
  // The version is compared from the first 'V' to the end of the header, which is why a trailing
  // blank fails. "QLV V2024" yields the version "V V2024" and fails, while "QLV2024" yields
  // "V2024" and opens. In "fw3 t3 v2024" the type is accepted in lower case, but no upper-case 'V'
  // is found.
  const Case cases[] = {
      {"empty file", "", kXferLdrNoHeader, noHeader},
      {"no header mark", "FW3 V2024\n", kXferLdrNoHeader, noHeader},
      {"hash only", "#\n", kXferLdrNoHeader, noHeader},
      {"binary",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0",
                   10) +
           "\xff\xfe",
       kXferLdrNoHeader,
       noHeader},
      {"square bracket", "#[FW3 V2024\n", kXferLdrOpened, ""},
      {"quillan", "#{QL whatever V2024\r\n", kXferLdrOpened, ""},
      {"header without line end", "#{FW3 V2024", kXferLdrOpened, ""},
      {"trailing blank", "#{FW3 V2024 \n", kXferLdrVersionMismatch, ""},
      {"lower-case v", "#{FW3 v2024\n", kXferLdrVersionMismatch, ""},
      {"all lower case", "#{fw3 t3 v2024\n", kXferLdrVersionMismatch, ""},
      {"no version", "#{FW3\n", kXferLdrVersionMismatch, ""},
      {"wrong version", "#{FW3 V2023\n", kXferLdrVersionMismatch, ""},
      {"version ignoring case", "#{FW3 Vx2024\n", kXferLdrVersionMismatch, ""},
      {"first V inside the type text", "#{QLV V2024\n", kXferLdrVersionMismatch, ""},
      {"V of the version as the type's third character", "#{QLV2024\n", kXferLdrOpened, ""},
      {"unknown type", "#{XY3 V2024\n", kXferLdrNoHeader, "Unknown conversion type >XY3 V2024<\n"},
      {"fernwick code cut short",
       "#{FW V2024\n",
       kXferLdrNoHeader,
       "Unknown conversion type >FW V2024<\n"},
  };
  for (const Case& c : cases) {
    kxtest::CapturedDiagnostics diagnostics;
    {
      // The inner scope closes the file before the messages are taken, so a message from CloseXfer
      // would show up in the comparison too.
      OpenFile file(c.content);
      EXPECT_EQ(file.result(), c.result) << c.name;
    }
    EXPECT_EQ(diagnostics.Take(), c.message) << c.name;
  }
}

TEST(XferLdr, MissingFileAndTypeOfOpenFile) {
  kxtest::CapturedDiagnostics diagnostics;
  EXPECT_EQ(XferLdr("/nonexistent/dir/x.xtr", PackageConverters()), kXferLdrNoFile);
  EXPECT_EQ(diagnostics.Take(), "Couldn't open file /nonexistent/dir/x.xtr\n");
  CloseXfer();
  {
    // The type code is matched ignoring case, unlike the 'V' that starts the version.
    OpenFile file("#{ql V2024\n");
    ASSERT_EQ(file.result(), kXferLdrOpened);
    EXPECT_EQ(GetXferType(), kXferTypeQuillan);
  }
  EXPECT_EQ(GetXferType(), 0);
  EXPECT_EQ(CltBuff(), nullptr);
  CloseXfer();  // twice is harmless
}

// A file the caller opened reads through the stream seam as XferLdr reads its path.
TEST(XferLdr, OpenStreamReadsLikeAPath) {
  EXPECT_EQ(XferLdrStream(nullptr, PackageConverters()), kXferLdrNoFile);
  TempDir dir;
  // Mixes CR LF and LF ends, has leading blanks that are dropped on storing, and leaves the last
  // block without an end line.
  const std::string path = dir.Write("in.xtr", "#{FW3 V2024\r\n  first\r\nsecond\n####\nthird\n");
  FILE* stream = fopen(path.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  // From here the reader owns the stream and CloseXfer closes it; an fclose in the test would
  // close it twice.
  ASSERT_EQ(XferLdrStream(stream, PackageConverters()), kXferLdrOpened);
  ASSERT_TRUE(LoadClient());
  EXPECT_EQ(Lines(2), (std::vector<std::string>{"first", "second"}));
  ASSERT_TRUE(LoadClient());
  EXPECT_EQ(Lines(1), (std::vector<std::string>{"third"}));
  EXPECT_FALSE(LoadClient());
  CloseXfer();
  kxtest::CapturedDiagnostics diagnostics;
  EXPECT_EQ(XferLdrStream(fopen(dir.Write("short.xtr", "#{F").c_str(), "rb"), PackageConverters()),
            kXferLdrNoHeader);  // no type
  CloseXfer();
  stream = fopen(path.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  // Counting leaves the stream open and with the caller, so here the test closes it.
  EXPECT_EQ(CountClientMarkersStream(stream), 1);
  fclose(stream);
}

// An extraction file larger than 2 GB (sparse: its blocks come first) opens and reads
// also in a 32-bit build.
TEST(XferLdr, OpensAFileLargerThanTwoGigabytes) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a file system that makes sparse files";
#endif
  TempDir dir;
  std::string path = dir.Write("big.xtr", "#{FW3 V2024\nfirst\n####\n");
  // 0xC0000000 is 3221225472, more than the 2147483647 a signed 32-bit file offset can hold. The
  // block stands at the front and the reader fetches one chunk at a time, so the test doesn't read
  // through the 3 GB.
  std::filesystem::resize_file(path, 0xC0000000u);  // 3 GB, the rest NUL bytes
  ASSERT_EQ(XferLdr(path.c_str(), PackageConverters()), kXferLdrOpened);
  ASSERT_TRUE(LoadClient());
  EXPECT_EQ(Lines(1), (std::vector<std::string>{"first"}));
  CloseXfer();
}

TEST(XferLdr, OverlongHeaderDoesNotSpillIntoFirstBlock) {
  // The NUL ends the header's text within its first 256 characters; the rest is skipped.
  OpenFile file(std::string("#{FW3 V2024\0", 12) + std::string(400, 'y') +
                "\nfirst\nsecond\n####\n");
  ASSERT_EQ(file.result(), kXferLdrOpened);
  ASSERT_TRUE(LoadClient());
  EXPECT_EQ(Lines(3), (std::vector<std::string>{"first", "second", ""}));
}

TEST(LoadClient, HeaderOnlyFileHasNoBlock) {
  for (const char* content : {"#{FW3 V2024\n", "#{FW3 V2024"}) {
    OpenFile file(content);
    ASSERT_EQ(file.result(), kXferLdrOpened);
    EXPECT_FALSE(LoadClient());
    EXPECT_FALSE(LoadClient());
  }
}

TEST(LoadClient, LineEndsReadAlike) {
  for (const std::string& eol : kLineEnds) {
    // The doubled line end makes an empty second line. With a plain LF it is taken by the run of
    // empty lines; with LF CR the run declines it, because a CR follows, and ReadLine takes the
    // pair.
    const std::string content = "#{FW3 V2024" + eol + "#{/S1" + eol + "ab" + eol + eol + "cd" +
                                eol + "####" + eol + "next" + eol + "####" + eol;
    OpenFile file(content);
    ASSERT_EQ(file.result(), kXferLdrOpened);
    ASSERT_TRUE(LoadClient());
    EXPECT_EQ(Lines(4), (std::vector<std::string>{"ab", "", "cd", ""}));
    ASSERT_TRUE(LoadClient());
    EXPECT_EQ(Line(1), "next");
    EXPECT_FALSE(LoadClient());
  }
}

TEST(LoadClient, CharactersInsideLines) {
  const std::string content = kHeader + "a\rb\n" + "x\x1ay\n" + std::string("cut\0rest\n", 9) +
                              "   name  \n" + "\r\n" + "tail\r";
  OpenFile file(content);
  ASSERT_EQ(file.result(), kXferLdrOpened);
  ASSERT_TRUE(LoadClient());
  // A CR inside a line becomes a blank and Ctrl-Z becomes '>'. A NUL cuts the stored text but not
  // the reading, so "rest" is skipped. Leading blanks go, trailing ones stay, and a CR as the
  // file's last byte ends its line.
  EXPECT_EQ(Lines(7), (std::vector<std::string>{"a b", "x>y", "cut", "name  ", "", "tail", ""}));
  EXPECT_FALSE(LoadClient());
}

TEST(LoadClient, StartAndEndLines) {
  const std::string content = kHeader + "lost\n" + "#{/S1\n" + "kept\n" + "#####\n" + "####\n" +
                              "x #[ start\n" + "after\n" + "####\n" + "#{/S9\n";
  OpenFile file(content);
  ASSERT_EQ(file.result(), kXferLdrOpened);
  ASSERT_TRUE(LoadClient());
  // The start line discards "lost". Five '#' end the block as four do, since the first four
  // characters decide.
  EXPECT_EQ(Lines(2), (std::vector<std::string>{"kept", ""}));
  ASSERT_TRUE(LoadClient());  // two end lines in a row: an empty block
  EXPECT_EQ(Line(1), "");
  ASSERT_TRUE(LoadClient());  // a '#' followed by '[' anywhere starts the block afresh
  EXPECT_EQ(Lines(2), (std::vector<std::string>{"after", ""}));
  // LoadClient returns true once it has read a line of whatever kind, so a lone start line yields
  // an empty block.
  ASSERT_TRUE(LoadClient());  // start line just before the end of the file
  EXPECT_EQ(Line(1), "");
  EXPECT_FALSE(LoadClient());
}

TEST(LoadClient, OnlyTheFirstHashOfALineCanStartABlock) {
  OpenFile file(kHeader + "kept\n" + "a#b #{c\n" + "##{d\n" + "####\n");
  ASSERT_EQ(file.result(), kXferLdrOpened);
  ASSERT_TRUE(LoadClient());
  // In "a#b #{c" the first '#' is followed by 'b', and in "##{d" by another '#', so both are
  // stored as data.
  EXPECT_EQ(Lines(4), (std::vector<std::string>{"kept", "a#b #{c", "##{d", ""}));
}

TEST(LoadClient, LastBlockWithoutEndLine) {
  OpenFile file(kHeader + "one\n####\ntwo\nthree");
  ASSERT_EQ(file.result(), kXferLdrOpened);
  ASSERT_TRUE(LoadClient());
  ASSERT_TRUE(LoadClient());
  EXPECT_EQ(Lines(2), (std::vector<std::string>{"two", "three"}));
  EXPECT_FALSE(LoadClient());
}

TEST(LoadClient, LongLinesKeepHundredCharactersAndFollowingFieldsStayInPlace) {
  const std::string hundred(100, 'h');
  for (size_t length : {101u, 150u, 199u, 200u, 250u, 5000u}) {
    OpenFile file(kHeader + hundred + std::string(length - 100, 'z') + "\nnext\n####\n");
    ASSERT_EQ(file.result(), kXferLdrOpened);
    ASSERT_TRUE(LoadClient());
    EXPECT_EQ(Lines(3), (std::vector<std::string>{hundred, "next", ""})) << length;
  }
}

TEST(LoadClient, BlockLongerThanSequenceEndsAfterFirstExtraLine) {
  std::string content = kHeader;
  for (int k = 1; k <= kFernwickLines + 3; ++k) content += "L" + std::to_string(k) + "\n";
  content += "####\n";
  OpenFile file(content);
  ASSERT_EQ(file.result(), kXferLdrOpened);
  ASSERT_TRUE(LoadClient());
  EXPECT_EQ(Line(kFernwickLines), "L1110");
  EXPECT_EQ(Line(kFernwickLines + 1), "L1111");
  EXPECT_EQ(Line(kFernwickLines + 2), "");
  ASSERT_TRUE(LoadClient());
  EXPECT_EQ(Lines(3), (std::vector<std::string>{"L1112", "L1113", ""}));
  EXPECT_FALSE(LoadClient());
}

// Runs of empty lines are stored as every other line: up to the first line beyond the
// sequence, across chunk ends, and up to a line whose LF is followed by a CR.
TEST(LoadClient, EmptyLinesBeyondSequenceEndTheBlockLikeOthers) {
  for (const std::string& eol : {std::string("\n"), std::string("\n\r")}) {
    const std::string padding(65536 - kHeader.size() - 700, 'p');  // the lines cross a chunk end
    std::string content = kHeader + padding + eol;
    for (int k = 2; k <= kFernwickLines + 3; ++k) content += (k == 900 ? "x" : "") + eol;
    content += "####" + eol;
    OpenFile file(content);
    ASSERT_EQ(file.result(), kXferLdrOpened);
    ASSERT_TRUE(LoadClient());
    EXPECT_EQ(Line(1), padding.substr(0, 100));
    EXPECT_EQ(Line(900), "x");
    // Offsets are checked because a stored empty line and a missing one both read as "". A stored
    // line points at a NUL of its own, at offset 1 or later.
    for (int k = 2; k <= kFernwickLines + 1; ++k) ASSERT_NE(CltFieldIdx()[k], 0u) << k;
    EXPECT_EQ(CltFieldIdx()[kFernwickLines + 2], 0u);
    ASSERT_TRUE(LoadClient());
    EXPECT_NE(CltFieldIdx()[2], 0u);
    EXPECT_EQ(CltFieldIdx()[3], 0u);
    EXPECT_EQ(Lines(2), (std::vector<std::string>{"", ""}));
    EXPECT_FALSE(LoadClient());
  }
}

TEST(LoadClient, FullClientBufferWarnsAndEndsBlockBeforeTheLine) {
  std::string content = kHeader;
  const std::string line(100, 'd');
  for (int k = 0; k < 700; ++k) content += line + "\n";
  content += "####\n";
  OpenFile file(content);
  ASSERT_EQ(file.result(), kXferLdrOpened);
  kxtest::CapturedDiagnostics diagnostics;
  ASSERT_TRUE(LoadClient());
  EXPECT_EQ(diagnostics.Take(), "\n*** Warning *** CltBuff too small some data lost\n\n");
  // 633 lines of 101 bytes fit after offset 1; the 634th would reach 64000 and is lost.
  EXPECT_EQ(Line(633), line);
  EXPECT_EQ(CltFieldIdx()[634], 0u);
  ASSERT_TRUE(LoadClient());  // the rest of the block comes as a block of its own
  // The first call consumed 634 lines, the lost one included, so 66 remain.
  EXPECT_EQ(Line(700 - 634), line);
  EXPECT_EQ(Line(700 - 634 + 1), "");
  EXPECT_FALSE(LoadClient());
}

TEST(LoadClient, BlockClearsWhatThePreviousBlockHeld) {
  OpenFile file(kHeader + "aaaaaaaa\nbbbbbbbb\n####\nc\n####\n");
  ASSERT_EQ(file.result(), kXferLdrOpened);
  ASSERT_TRUE(LoadClient());
  ASSERT_TRUE(LoadClient());
  EXPECT_EQ(Lines(2), (std::vector<std::string>{"c", ""}));
  // The first block put its 'a's at offsets 1 to 8 and its 'b's from 10. "c" and its NUL take
  // offsets 1 and 2, so the bytes from 3 on would still show old text if Begin did not clear them.
  EXPECT_EQ(std::string(CltBuff() + 3, 8), std::string(8, '\0'));
}

// A file whose line ends straddle the reader's chunk boundaries: every block must read
// as it was written.
TEST(LoadClient, LineEndsAcrossChunkBoundaries) {
  for (const std::string& eol : kPairLineEnds) {
    // The shift line moves what follows by 0, 1 or 2 bytes against the chunk boundaries, so that
    // they cut the lines and line ends at different places.
    for (size_t shift = 0; shift < 3; ++shift) {
      std::string content = "#{FW3 V2024" + eol + std::string(shift, 's') + eol + "####" + eol;
      std::vector<std::vector<std::string>> blocks;
      while (content.size() < 3 * 65536) {
        blocks.emplace_back();
        // 900 lines stay below the sequence's 1110, so the end line is what closes the block.
        for (int k = 0; k < 900; ++k) {
          blocks.back().push_back(std::to_string(blocks.size()) + "-" + std::to_string(k) + "-xyz");
          content += blocks.back().back() + eol;
        }
        content += "####" + eol;
      }
      OpenFile file(content);
      ASSERT_EQ(file.result(), kXferLdrOpened);
      ASSERT_TRUE(LoadClient());  // the shift line
      for (const auto& block : blocks) {
        ASSERT_TRUE(LoadClient());
        ASSERT_EQ(Lines(static_cast<int>(block.size())), block) << shift;
      }
      EXPECT_FALSE(LoadClient());
    }
  }
}

TEST(LoadClient, CarriageReturnAtEveryChunkOffsetEndsLineOnce) {
  // Place a CR LF pair so that the CR is the last byte of a 65536-byte chunk.
  for (const std::string& eol : kPairLineEnds) {
    std::string content = kHeader + "a\n####\n";
    // Fills the content to 65535 bytes, which puts the first byte of eol last in the chunk and the
    // second in the next one. The 'q' marks the line's start, so the comparison shows that the
    // beginning of the line is kept.
    content += std::string(65536 - content.size() - 1, 'p').replace(0, 1, "q");
    content += eol + "after\n####\n";
    ASSERT_EQ(content.substr(65535, 2), eol);
    OpenFile file(content);
    ASSERT_EQ(file.result(), kXferLdrOpened);
    ASSERT_TRUE(LoadClient());
    ASSERT_TRUE(LoadClient());
    EXPECT_EQ(Lines(3),
              (std::vector<std::string>{std::string("q") + std::string(99, 'p'), "after", ""}));
  }
}

TEST(CloseXfer, ReportsOverwrittenNullBuff) {
  OpenFile file(kHeader);
  ASSERT_EQ(file.result(), kXferLdrOpened);
  // Breaks the rule that nobody writes into the shared empty text; CloseXfer reports it and
  // restores the NUL, so the later close in OpenFile's destructor finds nothing to report.
  NullBuff()[0] = 'x';
  kxtest::CapturedDiagnostics diagnostics;
  CloseXfer();
  EXPECT_EQ(diagnostics.Take(), "\n!!ERROR!! NullBuff was overwritten \n");
  EXPECT_EQ(NullBuff()[0], '\0');
}

TEST(LoadClient, WithoutConverterSaysSo) {
  CloseXfer();
  kxtest::CapturedDiagnostics diagnostics;
  EXPECT_FALSE(LoadClient());
  EXPECT_EQ(diagnostics.Take(), "XP false in LoadClient\n");
}

TEST(ReadXferLine, DeliversAtMostMaxAndConsumesTheWholeLine) {
  TempDir dir;
  const std::string path = dir.Write("lines", "abcdefgh\r\nxy\n\rz");
  FILE* file = fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // One byte more than the maximum of 4, for the closing NUL.
  char buffer[5];
  ASSERT_EQ(ReadXferLine(buffer, 4, file), buffer);
  EXPECT_STREQ(buffer, "abcd");
  // Reads "xy" and not "efgh": the first call skipped the rest of its line together with the CR
  // LF.
  ASSERT_EQ(ReadXferLine(buffer, 4, file), buffer);
  EXPECT_STREQ(buffer, "xy");
  ASSERT_EQ(ReadXferLine(buffer, 4, file), buffer);
  EXPECT_STREQ(buffer, "z");
  EXPECT_EQ(ReadXferLine(buffer, 4, file), nullptr);
  EXPECT_STREQ(buffer, "");
  fclose(file);
}

TEST(CountClientMarkers, CountsEveryRunOnce) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string content;
    int count;
  };
  // Two bytes short of the 32000-byte counting chunk, so a marker after it has two '#' in each
  // chunk. The run length must carry over the boundary, and it counts once, on reaching four.
  const std::string pad(32000 - 2, '.');
  const Case cases[] = {
      {"empty", "", 0},
      {"three blocks", kxtest::ExtractFile(kXferTypeFernwick, {{}, {{1, "x"}}, {}}), 3},
      {"short runs", "###\n#\n## ##\n", 0},
      {"long run and marker inside a line", "########\nname ####x\n", 2},
      {"after NUL bytes", std::string("\0\0####\n\0####\n", 13), 2},
      {"run cut by the chunk end", pad + "####" + "\n", 1},
      {"long run across the chunk end", pad + "########" + "\n", 1},
      {"run that starts exactly at the chunk end", std::string(32000, 'x') + "####", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CountClientMarkers(dir.Write("f", c.content).c_str()), c.count) << c.name;
  EXPECT_EQ(CountClientMarkers((dir.path() / "missing").string().c_str()), 0);
  EXPECT_EQ(CountClientMarkers(nullptr), 0);
}

TEST(ExtractFixture, WritesFieldsOnTheirLines) {
  kxtest::LoadedClient client(kXferTypeQuillan,
                              {{1, "first"}, {1447, "last"}, {25, "not in sequence"}});
  ASSERT_TRUE(client.ok());
  EXPECT_EQ(GetXferType(), kXferTypeQuillan);
  EXPECT_EQ(Line(1), "first");
  EXPECT_EQ(Line(1319), "last");
}

}  // namespace

namespace {

TEST(LoadClient, FileWithoutLineEnds) {
  {
    OpenFile file(std::string(300000, 'x'));
    EXPECT_EQ(file.result(), kXferLdrNoHeader);
  }
  // A single line of 300000 characters spans five chunks. 200 are kept while reading, 100 are
  // stored, and the end of the file ends the line, which leaves nothing for a second block.
  OpenFile file(kHeader + std::string(300000, 'x'));
  ASSERT_EQ(file.result(), kXferLdrOpened);
  ASSERT_TRUE(LoadClient());
  EXPECT_EQ(Lines(2), (std::vector<std::string>{std::string(100, 'x'), ""}));
  EXPECT_FALSE(LoadClient());
}

}  // namespace
