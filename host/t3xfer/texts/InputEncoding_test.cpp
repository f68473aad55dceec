// Recognising Unicode extraction files and converting them for the library.
#include "texts/InputEncoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ExtractFixture.h"

namespace t3xfer {
namespace {

using testing::HasSubstr;

// Puts a NUL after each character, which is little-endian UTF-16 for ASCII input only. The
// explicit length in the calls that build such strings keeps their NUL bytes.
std::string Utf16Le(const std::string& ascii, bool bom) {
  std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// Checks the verdict on small files first, then the counts behind it, then lines much longer than
// the read buffer.
TEST(InputEncoding, GuessesFromTheBytes) {
  struct Case {
    const char* name;
    std::string content;
    TextEncoding encoding;
    bool bom;
  };
  const Case cases[] = {
      {"ascii", "#{FW3 V2024\nSMITH\n", TextEncoding::SingleByte, false},
      {"windows-1252",
       "#{FW3 V2024\nJean-Fran\xE7ois\nD\xE9penses \xE0 \xA0part\n",
       TextEncoding::SingleByte,
       false},
      // One pair of bytes that happens to be UTF-8 among Windows-1252 letters.
      {"mostly windows-1252",
       "#{FW3 V2024\n\xC3\xA9t\xE9 \xE7"
       "a \xE0\n",
       TextEncoding::SingleByte,
       false},
      {"utf-8", "#{FW3 V2024\nD\xC3\xA9penses\n", TextEncoding::Utf8, false},
      {"utf-8 with mark", "\xEF\xBB\xBF#{FW3 V2024\nSMITH\n", TextEncoding::Utf8, true},
      {"utf-16 with mark", Utf16Le("#{FW3 V2024\n", true), TextEncoding::Utf16LE, true},
      {"utf-16 without mark", Utf16Le("#{FW3 V2024\n", false), TextEncoding::Utf16LE, false},
      {"utf-16 big-endian", std::string("\xFE\xFF\0#", 4), TextEncoding::Utf16BE, true},
  };
  kxtest::TempDir dir;
  for (const Case& c : cases) {
    const EncodingGuess guess = GuessEncoding(dir.Write("g.xtr", c.content));
    EXPECT_EQ(guess.encoding, c.encoding) << c.name;
    EXPECT_EQ(guess.byteOrderMark, c.bom) << c.name;
  }
  EncodingGuess utf8 =
      GuessEncoding(dir.Write("u.xtr", "#{FW3 V2024\nA\nD\xC3\xA9penses \xE2\x82\xAC\n"));
  EXPECT_EQ(utf8.utf8Sequences, 2);
  EXPECT_EQ(utf8.firstUtf8Line, 3);
  EXPECT_EQ(DescribeEncoding(utf8), "UTF-8");
  // The file is read in pieces: a line longer than a piece, and a sequence cut by the end
  // of one, count as in one line; a last line without its LF counts too.
  const std::string longLine(200000, 'x');
  // The header (12 bytes) and the long line (200001) make 200013 bytes, 3405 past a multiple of
  // 65536. For 65535 the padding is 62130, so C3 lands at offset 262143 and A9 at 262144, the next
  // multiple. 65534 puts the LF after the pair on that multiple instead, and 131071 moves the
  // first case one block further.
  for (size_t before : {size_t{65535}, size_t{65534}, size_t{131071}}) {
    std::string content = "#{FW3 V2024\n" + longLine + "\n";
    // The added 65536 keeps the unsigned subtraction from wrapping if the remainder is ever larger
    // than `before`.
    content += std::string(
        before - content.size() % 65536 + (content.size() % 65536 > before ? 65536 : 0), 'y');
    content +=
        "\xC3\xA9\n\xE9t\xE9";  // one UTF-8 sequence, then two Windows-1252 letters without an LF
    EncodingGuess cut = GuessEncoding(dir.Write("cut.xtr", content));
    EXPECT_EQ(cut.utf8Sequences, 1) << before;
    // Both stray bytes are in the last line, which has no LF, so a count of 2 shows that this line
    // was read as well. Two against one sequence then gives single-byte.
    EXPECT_EQ(cut.otherHighBytes, 2) << before;
    EXPECT_EQ(cut.firstUtf8Line, 3) << before;
    EXPECT_EQ(cut.encoding, TextEncoding::SingleByte) << before;
  }
}

TEST(InputEncoding, RefusesUnicodeUnlessTold) {
  kxtest::TempDir dir;
  const std::string utf8 = dir.Write("u.xtr", "#{FW3 V2024\nD\xC3\xA9penses\n");
  const std::string bom = dir.Write("b.xtr", "\xEF\xBB\xBF#{FW3 V2024\n");
  const std::string utf16 = dir.Write("w.xtr", Utf16Le("#{FW3 V2024\n", true));
  const std::string plain = dir.Write("p.xtr", "#{FW3 V2024\nD\xE9penses\n");
  std::string error;
  {
    // Each block has its own object, so no state passes from one case to the next.
    PreparedInput input;
    EXPECT_FALSE(input.Prepare(utf8, std::nullopt, &error));
    EXPECT_THAT(error, HasSubstr("is UTF-8 (1 multi-byte characters, the first on line 2)"));
    EXPECT_THAT(error, HasSubstr("--input-encoding utf-8"));
    EXPECT_THAT(error, HasSubstr("--input-encoding windows-1252"));
  }
  {
    PreparedInput input;
    EXPECT_FALSE(input.Prepare(bom, std::nullopt, &error));
    EXPECT_THAT(error, HasSubstr("UTF-8 with a byte-order mark"));
  }
  {
    PreparedInput input;
    EXPECT_FALSE(input.Prepare(utf16, std::nullopt, &error));
    EXPECT_THAT(error, HasSubstr("--input-encoding utf-16"));
    // The same object can be asked again after a refusal, because nothing was converted.
    EXPECT_FALSE(input.Prepare(utf16, TextEncoding::Utf8, &error));
    EXPECT_THAT(error, HasSubstr("not UTF-8"));
  }
  // A single-byte file passes through under its own path whether the option is absent or says
  // windows-1252.
  for (auto given : {std::optional<TextEncoding>(), std::optional(TextEncoding::SingleByte)}) {
    PreparedInput input;
    ASSERT_TRUE(input.Prepare(plain, given, &error)) << error;
    EXPECT_EQ(input.Path(), plain);
    EXPECT_FALSE(input.Converted());
  }
  // The option wins over the mark: the file is neither refused nor copied.
  PreparedInput asItIs;
  ASSERT_TRUE(asItIs.Prepare(bom, TextEncoding::SingleByte, &error));
  EXPECT_EQ(asItIs.Path(), bom);
}

// Follows one conversion from the bytes of the copy to the loss messages and the copy's removal,
// then a UTF-16 file with a surrogate pair.
TEST(InputEncoding, ConvertsToATemporaryWindows1252Copy) {
  kxtest::TempDir dir;
  const std::string utf8 = dir.Write(
      "u.xtr",
      "\xEF\xBB\xBF#{FW3 V2024\r\nD\xC3\xA9penses \xE2\x82\xAC\r\n\xE4\xB8\xAD\xE6\x96\x87 \xE9\n");
  std::string copy;
  {
    PreparedInput input;
    std::string error;
    const char* tmpdir = std::getenv("TMPDIR");
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const std::string saved = tmpdir != nullptr ? tmpdir : "";
    setenv("TMPDIR", dir.path().c_str(), 1);  // the copy is made beside the file
    const bool prepared = input.Prepare(utf8, TextEncoding::Utf8, &error);
    // Restored before the ASSERT below, which leaves the test on failure and would otherwise keep
    // TMPDIR pointing at this test's folder for later tests.
    if (tmpdir != nullptr)
      setenv("TMPDIR", saved.c_str(), 1);
    else
      unsetenv("TMPDIR");
    ASSERT_TRUE(prepared) << error;
    ASSERT_TRUE(input.Converted());
    copy = input.Path();
    EXPECT_NE(copy, utf8);
    // The copy has no name in the folder while it is read: nothing is left behind by a
    // process ended by a signal.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      // Holds where /proc/self/fd can be used; elsewhere the copy keeps its name until the object
      // goes.
      EXPECT_EQ(e.path().filename().string().rfind("t3xfer-input-", 0), std::string::npos)
          << e.path();
    }
    // The mark is gone, the euro sign is byte 0x80, the two Chinese characters are one '?' each
    // and the stray E9 is unchanged.
    EXPECT_EQ(kxtest::ReadFile(copy), "#{FW3 V2024\r\nD\xE9penses \x80\r\n?? \xE9\n");
    ASSERT_EQ(input.Losses().size(), 3u);
    EXPECT_EQ(DescribeLoss(input.Losses()[0]),
              "line 3: U+4E2D has no Windows-1252 form, written as '?'");
    EXPECT_EQ(DescribeLoss(input.Losses()[2]),
              "line 3: byte 0xE9 is not part of a character, kept as it is");
    // Two of the three losses are shown, so the closing line speaks of 1 more.
    EXPECT_EQ(SummarizeLosses("u.xtr", input.Losses(), 2),
              (std::vector<std::string>{
                  "\"u.xtr\" converted to Windows-1252: 2 characters without a Windows-1252 "
                  "form written as '?', 1 bytes of no character kept as they are",
                  "line 3: U+4E2D has no Windows-1252 form, written as '?'",
                  "line 3: U+6587 has no Windows-1252 form, written as '?'",
                  "and 1 more"}));
  }
  // The object went out of scope above and closed its descriptor, so the path leads nowhere.
  EXPECT_FALSE(std::filesystem::exists(copy));

  PreparedInput wide;
  std::string error;
  // After two whole lines come U+00E9 and the pair D83D DE00, low byte first. The length 6 is
  // needed because the literal holds NUL bytes.
  const std::string utf16 = dir.Write(
      "w.xtr", Utf16Le("#{FW3 V2024\nA\n", true) + std::string("\xE9\0\x3D\xD8\x00\xDE", 6));
  ASSERT_TRUE(wide.Prepare(utf16, ParseInputEncoding("UTF-16"), &error)) << error;
  // The pair is one character and so gives a single '?', with one loss that holds the joined code
  // point.
  EXPECT_EQ(kxtest::ReadFile(wide.Path()), "#{FW3 V2024\nA\n\xE9?");
  ASSERT_EQ(wide.Losses().size(), 1u);
  EXPECT_EQ(wide.Losses()[0].codePoint, 0x1F600u);
  EXPECT_EQ(wide.Losses()[0].line, 3);
  EXPECT_FALSE(ParseInputEncoding("latin-9"));
}

}  // namespace
}  // namespace t3xfer
