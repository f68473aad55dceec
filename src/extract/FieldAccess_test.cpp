/*
 * Runs the field accessors over small blocks written to temporary files. A test converter records
 * each hook call and supplies fixed texts for two fields, which separates what the block stores
 * from what the hook adds. The reader's state is global: a file must be opened before its
 * converter is replaced, and the block is loaded after that.
 */
#include "extract/FieldAccess.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CapturedDiagnostics.h"
#include "ExtractFixture.h"
#include "extract/Reader.h"

using namespace kx;

namespace {

using kxtest::TempDir;

TEST(CleanField, Rules) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The order of the cleaning steps decides several rows. Markup goes first, then blanks at both
  // ends, then one final tab, so "text \t" keeps its inner blank and "text\t\t" keeps one tab.
  // Texts that mean no data are compared last, which is why "  0  " becomes empty.
  const Case cases[] = {
      {"  Smith  ", "Smith"},
      {"word <@markup/@> second", "word  second"},
      {"a<@x/@>b<@y/@>c", "abc"},
      {"<@x/@><@y/@>", ""},
      {"word <@markup second", "word"},
      {"a<@/@>b", "ab"},
      {"text \t", "text "},
      {"text\t\t", "text\t"},
      {".", ""},
      {"..", ".."},
      {"/  /", ""},
      {"/ /", "/ /"},
      {"-   -", ""},
      {"-  -", "-  -"},
      {"(   )   -", ""},
      {"(  )   -", "(  )   -"},
      {"0", ""},
      {"00", "00"},
      {"0.00", "0.00"},
      {"nil", ""},
      {"NiL", ""},
      {"_", ""},
      {",", ""},
      {"__name", ""},
      {"dd-mm-yyyy", ""},
      {"DD/MM/YYYY", ""},
      {"###-###", ""},
      {"????word", ""},
      {"???", "???"},
      {"  0  ", ""},
  };
  for (const Case& c : cases) {
    char text[64];
    strcpy(text, c.in);
    CleanField(text);
    EXPECT_STREQ(text, c.out) << '"' << c.in << '"';
  }
}

// The index moves before a slot is handed out, so from 0 the first slot lies at offset 256 and the
// eighth at 2048. The next step, 2304, passes the limit and wraps to 0; the tenth slot is the
// first one again.
TEST(NextTmpBuff, NineSlotsInRotation) {
  TmpBuffIndex() = 0;
  std::vector<char*> slots;
  for (int k = 0; k < 10; ++k) slots.push_back(NextTmpBuff());
  for (size_t k = 0; k < 8; ++k) EXPECT_EQ(slots[k], TmpBuffBase() + 256 * (k + 1));
  EXPECT_EQ(slots[8], TmpBuffBase());
  EXPECT_EQ(slots[9], slots[0]);
}

// A converter with a short sequence and a hook that the tests control.
class TestConverter : public XferProg {
 public:
  // Field n sits on line n, and a field above count has no line at all.
  explicit TestConverter(uint32_t count) {
    std::vector<uint32_t> sequence;
    for (uint32_t field = 1; field <= count; ++field) sequence.push_back(field);
    InitFieldSequence(sequence.data(), count);
  }
  bool FieldHook(int field, char* text) override {
    // Null-text queries are recorded too, before the early return, so the tests can tell them from
    // real reads by the flag.
    calls.push_back({field, text != nullptr});
    if (text == nullptr) return false;
    if (field == kFilled) strcpy(text, "  filled <@x/@> ");
    if (field == kBlanked) strcpy(text, "nil");
    return field == kFilled || field == kBlanked;
  }
  // No HookedBlock here has six lines, so text in field 6 can come only from the hook. Field 1 is
  // the opposite case: a stored text that the hook turns into one meaning no data.
  static constexpr int kFilled = 6;
  static constexpr int kBlanked = 1;
  std::vector<std::pair<int, bool>> calls;
};

// Lines 1..n of one block, read through a TestConverter.
class HookedBlock {
 public:
  HookedBlock(const std::vector<std::string>& lines, uint32_t count = 20) {
    std::string content = "#{FW3 V2024\n";
    for (const std::string& line : lines) content += line + "\n";
    content += "####\n";
    const std::string path = dir_.Write("hooked.xtr", content);
    EXPECT_EQ(XferLdr(path.c_str(), PackageConverters()), kXferLdrOpened);
    // Opening the file creates the converter named by the header, so the replacement has to follow
    // it and come before LoadClient. The old converter is returned and deleted here; the new one
    // is left to the reader, and this class never deletes it.
    converter_ = new TestConverter(count);
    delete ReplaceConverter(converter_);
    loaded_ = LoadClient();
  }
  // The file is closed before dir_ is destroyed, since members go after the destructor's body.
  ~HookedBlock() { CloseXfer(); }
  bool loaded() const { return loaded_; }
  TestConverter& converter() { return *converter_; }

 private:
  TempDir dir_;
  TestConverter* converter_ = nullptr;
  bool loaded_ = false;
};

TEST(RawField, FieldNumbersAndMessages) {
  HookedBlock block({"raw", "  0  "});
  ASSERT_TRUE(block.loaded());
  char text[kRawFieldBufferSize];
  struct Case {
    int field;
    bool hasData;
    std::string message;
  };
  // 7000 passes the range check and merely has no line, while 7001 is refused. -1 fails the same
  // check because it is compared as unsigned. 9999 ends the call before the check, so it prints
  // nothing.
  const Case cases[] = {
      {1, true, ""},
      {2, false, ""},
      {3, false, ""},  // empty: the block holds no line for it
      {21, false, ""},
      {7000, false, ""},
      {9999, false, ""},
      {7001, false, "Invalid FieldNum 7001 in RawField CLT_FIELD_IDX_SIZE=7000\n"},
      {-1, false, "Invalid FieldNum -1 in RawField CLT_FIELD_IDX_SIZE=7000\n"},
  };
  for (const Case& c : cases) {
    // The junk shows that the buffer is emptied even when the field number is refused.
    strcpy(text, "junk");
    kxtest::CapturedDiagnostics diagnostics;
    EXPECT_EQ(RawField(c.field, text), c.hasData) << c.field;
    EXPECT_EQ(diagnostics.Take(), c.message) << c.field;
    if (!c.hasData) {
      EXPECT_STREQ(text, "") << c.field;
    }
  }
}

TEST(RawField, TruncatesOnceAndWritesCleanTextBack) {
  const std::string longText = "  " + std::string(79, 'a') + "bcdef";
  HookedBlock block({"x", longText, " <@m/@>kept "});
  ASSERT_TRUE(block.loaded());
  char text[kRawFieldBufferSize];
  kxtest::CapturedDiagnostics diagnostics;
  EXPECT_TRUE(RawField(2, text));
  // The first read cuts the stored text to 80 characters, so the second finds nothing too long and
  // the message appears once.
  EXPECT_TRUE(RawField(2, text));
  EXPECT_EQ(diagnostics.Take(), "Data truncated in RawField\n");
  // Leading blanks went when the line was stored; 80 characters remain.
  EXPECT_EQ(std::string(text), std::string(79, 'a') + "b");
  EXPECT_TRUE(RawField(3, text));
  EXPECT_STREQ(text, "kept");
  EXPECT_STREQ(CltBuff() + CltFieldIdx()[3], "kept");
}

TEST(GetField, HookRewritesAndResultIsCleanedAgain) {
  HookedBlock block({"Nobody", "amount"});
  ASSERT_TRUE(block.loaded());
  char text[kGetFieldBufferSize];
  EXPECT_TRUE(GetField(TestConverter::kFilled, text));  // empty line, filled by the hook
  EXPECT_STREQ(text, "filled");
  EXPECT_FALSE(GetField(TestConverter::kBlanked, text));
  EXPECT_STREQ(text, "");
  // The stored text keeps what RawField left; the hook's text is not stored.
  EXPECT_STREQ(CltBuff() + CltFieldIdx()[1], "Nobody");
  EXPECT_TRUE(RawField(TestConverter::kBlanked, text));
  EXPECT_STREQ(FieldText(TestConverter::kFilled), "filled");
  // The addresses are compared: a field without data gives the shared NullBuff, not an empty slot.
  EXPECT_EQ(FieldText(TestConverter::kBlanked), NullBuff());
  EXPECT_STREQ(RawFieldText(TestConverter::kBlanked), "Nobody");
  EXPECT_EQ(RawFieldText(TestConverter::kFilled), NullBuff());
}

TEST(FieldNumbers, IntAndAmount) {
  HookedBlock block({"x", "(1,234.56)", "12.9", ""});
  ASSERT_TRUE(block.loaded());
  // Brackets make the amount negative and the comma is skipped: (1,234.56) is -123456 cents.
  EXPECT_EQ(FieldAmount(2), -123456);
  EXPECT_EQ(RawFieldAmount(2), -123456);
  EXPECT_EQ(FieldInt(3), 12);
  EXPECT_EQ(FieldAmount(3), 1290);
  kxtest::CapturedDiagnostics diagnostics;
  // Four ways to have no data: an empty line, a field past the block's last line, the list end,
  // and a field outside the sequence. None of them prints a message.
  for (int field : {4, 7, 9999, 30}) {
    EXPECT_EQ(FieldInt(field), 0) << field;
    EXPECT_EQ(FieldAmount(field), 0) << field;
    EXPECT_EQ(RawFieldAmount(field), 0) << field;
  }
  EXPECT_EQ(diagnostics.Take(), "");
}

TEST(HasFieldLine, PresentEmptyLineCountsAndAbsentAsksTheHook) {
  HookedBlock block({"x", ""});
  ASSERT_TRUE(block.loaded());
  EXPECT_NE(HasFieldLine(2), 0);
  EXPECT_FALSE(HasData(2));
  // HasData above already called the hook, so the record is cleared to leave only the null-text
  // queries.
  block.converter().calls.clear();
  EXPECT_EQ(HasFieldLine(TestConverter::kFilled), 0);
  EXPECT_EQ(HasFieldLine(5000), 0);
  EXPECT_EQ(block.converter().calls,
            (std::vector<std::pair<int, bool>>{{TestConverter::kFilled, false}, {5000, false}}));
  EXPECT_TRUE(HasData(TestConverter::kFilled));
}

TEST(AnyData, ListsAndSentinelMessage) {
  HookedBlock block({"nil", "", "data"});
  ASSERT_TRUE(block.loaded());
  EXPECT_EQ(AnyData(3, kFieldListEnd), HasData(3));
  EXPECT_TRUE(AnyData(2, 3, kFieldListEnd));
  EXPECT_FALSE(AnyData(2, 4, 5, kFieldListEnd));
  // The first field's own result is returned only after the rest of the list has been read without
  // finding data.
  EXPECT_TRUE(AnyData(3, 2, kFieldListEnd));
  block.converter().calls.clear();
  EXPECT_TRUE(AnyData(2, 3, 4, kFieldListEnd));  // nothing after the first with data is read
  EXPECT_EQ(block.converter().calls.size(), 2u);

  // After the first field come 14 fields twice, 28 in all. The message is printed for positions
  // above 26, so 27 and 28 give two lines, and it names 7, the second argument.
  kxtest::CapturedDiagnostics diagnostics;
  // clang-format off
  EXPECT_FALSE(AnyData(2, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                       7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, kFieldListEnd));
  // clang-format on
  const std::string line = "Missing sentinal in AnyData, first field = 7 \n";
  EXPECT_EQ(diagnostics.Take(), line + line);
}

TEST(LoadClient, IndexLimitWarningEndsBlock) {
  TempDir dir;
  std::string content = "#{FW3 V2024\n";
  for (int k = 0; k < 7005; ++k) content += "v\n";
  content += "####\n";
  ASSERT_EQ(XferLdr(dir.Write("many.xtr", content).c_str(), PackageConverters()), kXferLdrOpened);
  // The sequence is longer than the 7005 lines, so the index size is what stops the block: lines
  // up to 6999 are kept, the next one is lost, and five remain for the second load.
  delete ReplaceConverter(new TestConverter(7010));
  kxtest::CapturedDiagnostics diagnostics;
  ASSERT_TRUE(LoadClient());
  EXPECT_EQ(diagnostics.Take(), "\n*** Warning *** CltFieldIdx array too small some data lost\n\n");
  EXPECT_STREQ(CltBuff() + CltFieldIdx()[6999], "v");
  ASSERT_TRUE(LoadClient());  // the five lines after the lost one
  EXPECT_STREQ(CltBuff() + CltFieldIdx()[5], "v");
  EXPECT_EQ(CltFieldIdx()[6], 0u);
  CloseXfer();
}

TEST(LoadClient, RestartsTmpBuffRotationPerBlock) {
  HookedBlock block({"x"});
  NextTmpBuff();
  NextTmpBuff();
  // The file has no second block, yet the failed load still resets the rotation, so the next slots
  // overwrite texts handed out earlier.
  EXPECT_FALSE(LoadClient());
  EXPECT_EQ(TmpBuffIndex(), 0);
}

}  // namespace
