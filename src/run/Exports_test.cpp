// Calls the shared library through its four exports, as the host does.
#include "kxwxfrt3/kxwxfrt3.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CapturedOutput.h"
#include "ExtractFixture.h"
#include "MessageBoxWatch.h"
#include "extract/XferProg.h"

using namespace kx;

namespace {

using testing::HasSubstr;

using kxtest::TempDir;

// Answers 0, which is XFERT3_ANSWER_CONTINUE, so a run that called it would go on.
int Ignore(void*, int, const char*) { return 0; }

// The numbers of the public contract are what hosts built against it compare with: they
// never change.
static_assert(XFERT3_MSG_MEMBER_WRITTEN == 10 && XFERT3_MSG_CLIENT_MERGED == 11 &&
              XFERT3_MSG_CLIENT_SKIPPED == 12);
// Send stops a run on exactly XFERT3_ANSWER_STOP; any other answer lets it continue.
static_assert(XFERT3_ANSWER_CONTINUE == 0 && XFERT3_ANSWER_STOP == -1);
static_assert(XFERT3_CALLBACK_MESSAGES == 1 && XFERT3_CALLBACK_SECOND == 2);
static_assert(XFERT3_CALLBACK_SET == 0 && XFERT3_CALLBACK_UNKNOWN_TYPE == -1);

TEST(Exports, SetCallBackTypes) {
  int context = 0;
  EXPECT_EQ(XferT3_SetCallBack(XFERT3_CALLBACK_MESSAGES, &context, Ignore), XFERT3_CALLBACK_SET);
  EXPECT_EQ(XferT3_SetCallBack(XFERT3_CALLBACK_SECOND, &context, Ignore), XFERT3_CALLBACK_SET);
  // 3 and -1 match neither callback type, so SetRunCallBack stores nothing for them.
  EXPECT_EQ(XferT3_SetCallBack(3, &context, Ignore), XFERT3_CALLBACK_UNKNOWN_TYPE);
  EXPECT_EQ(XferT3_SetCallBack(-1, nullptr, nullptr), XFERT3_CALLBACK_UNKNOWN_TYPE);
  // The callback and its context are process-wide state: without this reset, a later run in the
  // same process could be handed the address of the dead local context.
  EXPECT_EQ(XferT3_SetCallBack(XFERT3_CALLBACK_MESSAGES, nullptr, nullptr), XFERT3_CALLBACK_SET);
}

TEST(Exports, ClientCount) {
  TempDir dir;
  const std::string path =
      dir.Write("three.xtr", kxtest::ExtractFile(kXferTypeFernwick, {{}, {}, {}}));
  EXPECT_EQ(XferT3_GetClientCount(path.c_str()), 3);
  // The export also answers 0 when counting throws, so 0 does not tell an unreadable file from one
  // without clients.
  EXPECT_EQ(XferT3_GetClientCount((dir.path() / "missing.xtr").string().c_str()), 0);
  EXPECT_EQ(XferT3_GetClientCount(nullptr), 0);
}

// Runs Xfer_T3 on an extraction file with the given content.
int Convert(const TempDir& dir, const char* content) {
  const std::string path = dir.Write("in.xtr", content);
  // A writable array, because Xfer_T3 takes the keyword path as a non-const char*.
  char keywords[] = "missing-keywords";
  return Xfer_T3(0, path.c_str(), keywords, "", "", 0, 2025, 0, 0, 0, 1, 10);
}

TEST(Exports, ConversionThatCannotStartGivesItsCode) {
  TempDir dir;
  char keywords[] = "missing-keywords";
  kxtest::CapturedOutput output(kxtest::kStandardOutput);
  // The extraction file is opened before the keyword file, so the missing keyword file plays no
  // part in the results 1 and 2 here.
  EXPECT_EQ(Xfer_T3(0, nullptr, keywords, nullptr, nullptr, 0, 2025, 0, 0, 0, 1, 10), 1);
  EXPECT_EQ(Xfer_T3(0, "/nonexistent/x.xtr", keywords, "", "", 0, 2025, 0, 0, 0, 1, 10), 1);
  EXPECT_EQ(Convert(dir, ""), 2);
  EXPECT_EQ(Convert(dir, "\x01\x02\x03 binary"), 2);
  EXPECT_EQ(Convert(dir, "#{ZZ V2024\n####\n"), 2);
  const std::string out = output.Stop();
  EXPECT_THAT(out, HasSubstr("Unknown conversion type >ZZ V2024<\n"));
  // RunConversion zeroes the count before it opens the file, so a run that fails to start leaves
  // 0.
  EXPECT_EQ(XferT3_GetNumberMerged(), 0);

  // A keyword file that cannot be opened is refused before any client.
  kxtest::CapturedOutput unusable(kxtest::kStandardOutput);
  // This input has a header the reader accepts, so the run gets as far as CreateRunObjects, which
  // fails on the keyword file.
  EXPECT_EQ(Convert(dir, kxtest::ExtractFile(kXferTypeFernwick, {{}}).c_str()),
            XFERT3_KEYWORD_FILE_UNUSABLE);
  EXPECT_THAT(unusable.Stop(), HasSubstr("Keyword file missing-keywords cannot be opened"));
  EXPECT_EQ(XferT3_GetNumberMerged(), 0);

  kxtest::MessageBoxWatch boxes;
  // A known type with another version gives 4 and a message box, unlike the unknown type above,
  // which gives 2.
  EXPECT_EQ(Convert(dir, "#{FW3 V1999\n####\n"), 4);
  EXPECT_EQ(boxes.Stop(),
            std::vector<std::string>{
                "Kexmar: ERROR! Conversion extraction utility version does not match Kexmar."});
  EXPECT_EQ(XferT3_GetNumberMerged(), 0);
}

}  // namespace
