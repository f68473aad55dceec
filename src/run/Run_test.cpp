/*
 * Drives conversion runs over small generated extraction files and checks the exact order of what
 * happens. Storing is replaced by FakeSteps, which writes each step into a Recorder, and the run's
 * callback messages go through Record into a Recorder too; when both share one, its log shows how
 * steps and messages interleave. The RunTest fixture supplies the files and installs the callback
 * and message box sink, which are process-wide and so must be removed after each test. Expected
 * logs are written out as text, and the merged count and result code are checked beside them.
 */
#include "run/Run.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>
#include <vector>

#include "CapturedDiagnostics.h"
#include "ExtractFixture.h"
#include "extract/Reader.h"
#include "kxwhost/Formats.h"
#include "kxwkw/SysFileOut.h"
#include "run/ClientSteps.h"
#include "run/MessageBox.h"
#include "run/RunTestSeam.h"
#include "storage/PreparedClient.h"
#include "storage/StoreClient.h"

using namespace kx;

namespace {

using kxtest::FieldMap;
using kxtest::TempDir;

// The expected logs spell this year out as "host 2025", so changing it means changing those
// strings as well.
constexpr int kHostYear = 2025;
using Log = std::vector<std::string>;

// What the log shows for a client stored whole: created for its year, its member records,
// its host years, its fixed record, and the merge message naming it.
Log StoredWhole(const std::string& year, int account, const std::string& name) {
  // The account is the member number FakeSteps hands out, from 100 up, not the run's firstAccount.
  // For "2024", 100 and "Alpha" the log starts with "create 2024", "years 2024 100" and ends with
  // "11 100, Alpha". The first "10" follows the member years, the second the host year, so a whole
  // client sends three messages.
  const std::string a = std::to_string(account);
  return {"create " + year,
          "years " + year + " " + a,
          "10",
          "host 2025 " + a,
          "10",
          "11 " + a + ", " + name};
}

// The logs one after the other.
Log Joined(std::initializer_list<Log> parts) {
  Log all;
  for (const Log& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// One log of storing steps and messages, in the order they happened.
struct Recorder {
  std::vector<std::string> log;
  int messages = 0;
  // Messages are counted from 0, so the default of -1 matches none and the run is not stopped.
  int stopAt = -1;  // answer XFERT3_ANSWER_STOP to this message (0-based)
};

// An empty text leaves the bare code, as in "10", while a merge gives "11 100, Alpha". The count
// is compared before it goes up, so stopAt 2 answers the third message with a stop.
int Record(void* context, int code, const char* text) {
  auto* recorder = static_cast<Recorder*>(context);
  recorder->log.push_back(std::to_string(code) + (text[0] != '\0' ? " " + std::string(text) : ""));
  return recorder->messages++ == recorder->stopAt ? XFERT3_ANSWER_STOP : XFERT3_ANSWER_CONTINUE;
}

// Storing steps that only log; each step fails for the calls (0-based, counted per
// step) listed for it.
struct Failing {
  // The numbers count calls of that step, not clients: a client that failed earlier never reaches
  // the later steps and uses up no number there.
  std::vector<int> create, years, host;
};

class FakeSteps : public ClientSteps {
 public:
  // The short form lists failing Create calls only; the other two steps then succeed throughout.
  explicit FakeSteps(Recorder& recorder, std::vector<int> failing = {}) : recorder_(recorder) {
    failing_.create = std::move(failing);
  }
  FakeSteps(Recorder& recorder, Failing failing)
      : recorder_(recorder), failing_(std::move(failing)) {}
  bool Create(AccountTable&, const PreparedClient& client, StoredClient* out) override {
    const int call = creates_++;
    recorder_.log.push_back("create " + std::to_string(client.year));
    // The member is set even when this call is about to fail, and a failed call still uses up its
    // number. With Create call 0 failing, the next client therefore gets 101.
    out->member = 100 + call;
    return !Fails(failing_.create, call);
  }
  bool MemberYears(const PreparedClient& client, const StoredClient& stored) override {
    recorder_.log.push_back("years " + std::to_string(client.year) + " " +
                            std::to_string(stored.member));
    // The step is logged before its result is decided, so a failing step still shows in the log,
    // followed by the "12" of the skipped client.
    return !Fails(failing_.years, years_++);
  }
  bool HostYear(int hostYear, const PreparedClient&, const StoredClient& stored) override {
    recorder_.log.push_back("host " + std::to_string(hostYear) + " " +
                            std::to_string(stored.member));
    return !Fails(failing_.host, hosts_++);
  }

 private:
  static bool Fails(const std::vector<int>& calls, int call) {
    for (int f : calls)
      if (f == call) return true;
    return false;
  }
  // Held by reference so that steps land in the same log as the messages; the recorder has to
  // outlive the steps.
  Recorder& recorder_;
  Failing failing_;
  int creates_ = 0;
  int years_ = 0;
  int hosts_ = 0;
};

// A keyword file with one keyword record, as the run needs one to start.
std::string WriteKeywordFile(const TempDir& dir) {
  SysFileOut out;
  out.AddSection(kxwhost::kKeywordSectionFile,
                 kxwhost::kKeywordRecordSection,
                 kxwhost::KeywordSectionBytes({{1, 0}}));  // keyword 1, standing alone
  const std::string path = (dir.path() / "kw.bin").string();
  // This is a non-fatal check because the helper returns a value, which the fatal ASSERT macros do
  // not allow.
  EXPECT_TRUE(out.Write(path));
  return path;
}

// Global because the sink is a plain function without a context argument; it keeps its contents
// between tests until cleared.
std::vector<std::string> g_boxes;
void RecordBox(const char* text) { g_boxes.push_back(text); }

class RunTest : public testing::Test {
 protected:
  void SetUp() override {
    g_boxes.clear();
    SetMessageBoxSink(RecordBox);
    SetRunCallBack(XFERT3_CALLBACK_MESSAGES, &recorder_, Record);
  }
  // The callback holds a pointer to recorder_, which dies with the fixture, so it has to be taken
  // out here.
  void TearDown() override {
    SetMessageBoxSink(nullptr);
    SetRunCallBack(XFERT3_CALLBACK_MESSAGES, nullptr, nullptr);
  }
  // Runs the conversion of content through steps.
  int Run(const std::string& content, ClientSteps& steps, int maxClients = 100) {
    // Each call writes the same file name again, so a test can run several contents one after the
    // other.
    const std::string path = dir_.Write("run.xtr", content);
    RunArgs args;
    args.extractFile = path.c_str();
    // RunArgs takes the keyword path as writable characters, hence a terminated copy in place of
    // keywordFile_.c_str(). It has to live until RunConversion returns.
    std::vector<char> keywords(keywordFile_.begin(), keywordFile_.end());
    keywords.push_back('\0');
    args.keywordFile = keywords.data();
    args.hostYear = kHostYear;
    args.firstAccount = 1;
    args.maxClients = maxClients;
    return RunConversion(args, steps);
  }
  static std::string ThreeClients() {
    // The year ends cover three outcomes: "31-12-2024" gives 2024, "2024" without day and month
    // gives 0, and the oversized year is held at 2147483647, the largest int32.
    return kxtest::ExtractFile(kXferTypeFernwick,
                               {{{1031, "Alpha"}, {1032, "31-12-2024"}},
                                {{1031, "Beta"}, {1032, "2024"}},
                                {{1031, "Gamma"}, {1032, "31-12-99999999999"}}});
  }
  TempDir dir_;
  // Must stay declared after dir_: members are initialized in declaration order, and this one
  // writes into that directory.
  std::string keywordFile_ = WriteKeywordFile(dir_);
  Recorder recorder_;
};

TEST_F(RunTest, EveryClientIsStoredAndReported) {
  FakeSteps steps(recorder_);
  EXPECT_EQ(Run(ThreeClients(), steps), 0);
  EXPECT_EQ(recorder_.log,
            Joined({StoredWhole("2024", 100, "Alpha"),
                    StoredWhole("0", 101, "Beta"),
                    StoredWhole("2147483647", 102, "Gamma")}));
  EXPECT_EQ(MergedCount(), 3);
  EXPECT_EQ(RunHostYear(), kHostYear);
  EXPECT_EQ(CltBuff(), nullptr);  // the reader was released
}

TEST_F(RunTest, FailedClientIsSkippedAndDoesNotCountAgainstMaxClients) {
  // Create fails for Alpha only. With maxClients 1 the run still goes on to Beta, since only
  // stored clients count, and ends before Gamma.
  FakeSteps steps(recorder_, {0});
  EXPECT_EQ(Run(ThreeClients(), steps, 1), 0);
  EXPECT_EQ(recorder_.log, Joined({{"create 2024", "12"}, StoredWhole("0", 101, "Beta")}));
  EXPECT_EQ(MergedCount(), 1);
}

TEST_F(RunTest, MaxClientsZeroOrLessConvertsNothing) {
  // INT_MIN is the extreme case: code that subtracts from the limit before testing it would
  // overflow there.
  for (int maxClients : {0, -5, INT_MIN}) {
    recorder_.log.clear();
    FakeSteps steps(recorder_);
    EXPECT_EQ(Run(ThreeClients(), steps, maxClients), 0);
    EXPECT_EQ(recorder_.log, Log{});
    EXPECT_EQ(MergedCount(), 0);
  }
}

TEST_F(RunTest, StopFromInsideTheCallback) {
  struct Case {
    int stopAt;
    Log log;
    int merged;
  };
  // A stop does not cut a client in half. Answered at message 0, the first "10", the host year is
  // still stored and the client still counts as merged, but its remaining "10" and "11" are not
  // sent. In all three cases Beta is never created.
  const Case cases[] = {
      {0, {"create 2024", "years 2024 100", "10", "host 2025 100"}, 1},
      {1, {"create 2024", "years 2024 100", "10", "host 2025 100", "10"}, 1},
      {2, {"create 2024", "years 2024 100", "10", "host 2025 100", "10", "11 100, Alpha"}, 1},
  };
  for (const Case& c : cases) {
    // Assigning a new value keeps the object's address, so the callback registered in SetUp still
    // points at a valid recorder.
    recorder_ = Recorder{};
    recorder_.stopAt = c.stopAt;
    FakeSteps steps(recorder_);
    EXPECT_EQ(Run(ThreeClients(), steps), 0);
    EXPECT_EQ(recorder_.log, c.log) << c.stopAt;
    EXPECT_EQ(MergedCount(), c.merged) << c.stopAt;
  }
}

TEST_F(RunTest, StopAtSkippedClient) {
  // Message 0 is here the "12" for Alpha, so a stop is obeyed on a skipped client too, and Beta is
  // not started.
  recorder_.stopAt = 0;
  FakeSteps steps(recorder_, {0});
  EXPECT_EQ(Run(ThreeClients(), steps), 0);
  EXPECT_EQ(recorder_.log, (Log{"create 2024", "12"}));
  EXPECT_EQ(MergedCount(), 0);
}

TEST_F(RunTest, WithoutCallbackEveryBlockIsConverted) {
  SetRunCallBack(XFERT3_CALLBACK_MESSAGES, nullptr, nullptr);
  FakeSteps steps(recorder_);
  EXPECT_EQ(Run(ThreeClients(), steps), 0);
  EXPECT_EQ(MergedCount(), 3);
  // Three clients times three steps; the log holds no message, as the callback was removed.
  EXPECT_EQ(recorder_.log.size(), 9u);  // only the steps
}

TEST_F(RunTest, CallbackReplacedInsideTheCallbackTakesOverWithTheNextMessage) {
  // Static because a member function of a local struct cannot use the test's automatic variables;
  // it is reset below since it would keep its log if the test were repeated.
  static Recorder second;
  second = Recorder{};
  recorder_.stopAt = -1;
  struct Switch {
    static int Once(void* context, int code, const char* text) {
      // The switch happens while the first message is being handled, so that "10" still goes to
      // recorder_ and the later ones to second. The steps log to second from the start, which is
      // why its log lacks just the first "10".
      SetRunCallBack(XFERT3_CALLBACK_MESSAGES, &second, Record);
      return Record(context, code, text);
    }
  };
  SetRunCallBack(XFERT3_CALLBACK_MESSAGES, &recorder_, Switch::Once);
  FakeSteps steps(second);
  EXPECT_EQ(Run(kxtest::ExtractFile(kXferTypeFernwick, {{{1031, "A"}}}), steps), 0);
  EXPECT_EQ(recorder_.log, Log{"10"});
  EXPECT_EQ(second.log, (Log{"create 0", "years 0 100", "host 2025 100", "10", "11 100, A"}));
}

TEST_F(RunTest, OpenFailuresEndTheRunBeforeAnyStep) {
  struct Case {
    const char* name;
    std::string content;
    int result;
    size_t boxes;
  };
  // Only the version mismatch shows a message box. It must stay the last case, because the boxes
  // are cleared for each case and the text is checked after the loop.
  const Case cases[] = {
      {"no header", "client\n####\n", 2, 0},
      {"unknown type", "#{ZZ9 V2024\nclient\n####\n", 2, 0},
      {"version mismatch", "#{FW3 V2023\nclient\n####\n", 4, 1},
  };
  for (const Case& c : cases) {
    g_boxes.clear();
    FakeSteps steps(recorder_);
    kxtest::CapturedDiagnostics diagnostics;
    EXPECT_EQ(Run(c.content, steps), c.result) << c.name;
    EXPECT_EQ(g_boxes.size(), c.boxes) << c.name;
    EXPECT_EQ(recorder_.log, Log{}) << c.name;
    EXPECT_EQ(MergedCount(), 0) << c.name;
    EXPECT_EQ(CltBuff(), nullptr) << c.name;
  }
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_EQ(g_boxes[0], "ERROR! Conversion extraction utility version does not match Kexmar.");
}

TEST_F(RunTest, MergedCountIsResetByARunThatFailsToOpen) {
  FakeSteps steps(recorder_);
  // A run that merges three comes first; without it a count of 0 after the failed open would prove
  // nothing.
  ASSERT_EQ(Run(ThreeClients(), steps), 0);
  ASSERT_EQ(MergedCount(), 3);
  RunArgs args;
  args.extractFile = "/nonexistent/file.xtr";
  kxtest::CapturedDiagnostics diagnostics;
  EXPECT_EQ(RunConversion(args, steps), 1);
  EXPECT_EQ(diagnostics.Take(), "Couldn't open file /nonexistent/file.xtr\n");
  EXPECT_EQ(MergedCount(), 0);
}

TEST_F(RunTest, ClientWhoseMemberRecordsFailIsSkippedNotMerged) {
  // Create always succeeds, MemberYears fails on call 0 and HostYear on call 1. Alpha fails in
  // MemberYears and never reaches HostYear, so Beta makes host call 0 and Gamma call 1. Gamma's
  // "10" has already been sent when its "12" follows.
  FakeSteps steps(recorder_, Failing{{}, {0}, {1}});
  EXPECT_EQ(Run(ThreeClients(), steps), 0);
  EXPECT_EQ(recorder_.log,
            Joined({{"create 2024", "years 2024 100", "12"},  // step 2 failed
                    StoredWhole("0", 101, "Beta"),
                    {"create 2147483647", "years 2147483647 102", "10", "host 2025 102", "12"}}));
  EXPECT_EQ(MergedCount(), 1);
}

TEST_F(RunTest, MaskedOrShortYearEndGivesYearZero) {
  FakeSteps steps(recorder_);
  // Only the last date yields a year. Letters or underscores in place of day and month, or a date
  // with no year part, give 0 even where "2023" can be read at the end.
  const std::string file = kxtest::ExtractFile(kXferTypeFernwick,
                                               {{{1031, "A"}, {1032, "DD-MM-2023"}},
                                                {{1031, "B"}, {1032, "____/2023"}},
                                                {{1031, "C"}, {1032, "31-12"}},
                                                {{1031, "D"}, {1032, "31-12-2023"}}});
  ASSERT_EQ(Run(file, steps), 0);
  Log creates;
  for (const std::string& line : recorder_.log)
    if (line.rfind("create", 0) == 0) creates.push_back(line);
  EXPECT_EQ(creates, (Log{"create 0", "create 0", "create 0", "create 2023"}));
}

TEST_F(RunTest, UnusableKeywordFileStopsTheRunBeforeAnyClient) {
  SysFileOut noRecords;
  noRecords.AddSection(kxwhost::kKeywordSectionFile, kxwhost::kKeywordRecordSection, {0, 0});
  const std::string empty = (dir_.path() / "empty.bin").string();
  ASSERT_TRUE(noRecords.Write(empty));
  SysFileOut otherSection;
  otherSection.AddSection("OTHER", 1, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const std::string other = (dir_.path() / "other.bin").string();
  ASSERT_TRUE(otherSection.Write(other));
  for (const std::string& path : {(dir_.path() / "missing.bin").string(),
                                  empty,
                                  other,
                                  dir_.Write("text.bin", "not a keyword file\n")}) {
    // Run reads this member on every call, so replacing it is enough to hand the run another
    // keyword file.
    keywordFile_ = path;
    recorder_.log.clear();
    FakeSteps steps(recorder_);
    kxtest::CapturedDiagnostics diagnostics;
    EXPECT_EQ(Run(ThreeClients(), steps), XFERT3_KEYWORD_FILE_UNUSABLE) << path;
    const std::string out = diagnostics.Take();
    EXPECT_EQ(out,
              "Keyword file " + path +
                  " cannot be opened or holds no keyword records, no client converted\n");
    EXPECT_EQ(recorder_.log, Log{}) << path;
    EXPECT_EQ(MergedCount(), 0);
    EXPECT_EQ(CltBuff(), nullptr);
  }
}

// A callback that starts a second run from inside the first one.
struct Reentry {
  static int Callback(void* context, int code, const char* text) {
    auto* self = static_cast<Reentry*>(context);
    self->log.push_back(std::to_string(code) + (text[0] != '\0' ? " " + std::string(text) : ""));
    // Only the first merge message starts the inner run: afterwards inner holds its result and the
    // merged count, and is no longer empty.
    if (code == XFERT3_MSG_CLIENT_MERGED && self->inner.empty()) {
      RunArgs args;
      args.extractFile = self->path.c_str();
      args.keywordFile = self->keywords.data();
      args.maxClients = 5;
      // The inner run logs to a recorder of its own, so an empty log there shows that it performed
      // no step.
      FakeSteps steps(self->recorder);
      self->inner.push_back(RunConversion(args, steps));
      self->inner.push_back(MergedCount());
    }
    return XFERT3_ANSWER_CONTINUE;
  }
  std::string path;
  std::string keywords;
  Recorder recorder;
  Log log;
  std::vector<int> inner;
};

TEST_F(RunTest, RunStartedFromInsideTheCallbackIsRefusedAndTheOuterRunGoesOn) {
  Reentry reentry;
  reentry.path = dir_.Write("inner.xtr", ThreeClients());
  reentry.keywords = keywordFile_;
  SetRunCallBack(XFERT3_CALLBACK_MESSAGES, &reentry, Reentry::Callback);
  FakeSteps steps(recorder_);
  EXPECT_EQ(Run(ThreeClients(), steps), 0);
  // The 1 is the outer run's count: Alpha is already counted when its merge message is sent, and
  // the refused run does not reset it.
  EXPECT_EQ(reentry.inner, (std::vector<int>{XFERT3_RUN_IN_PROGRESS, 1}));
  EXPECT_EQ(reentry.recorder.log, Log{});
  EXPECT_EQ(
      reentry.log,
      (Log{"10", "10", "11 100, Alpha", "10", "10", "11 101, Beta", "10", "10", "11 102, Gamma"}));
  EXPECT_EQ(MergedCount(), 3);
  // Once the run is over, a new one starts as usual.
  EXPECT_EQ(Run(ThreeClients(), steps), 0);
}

TEST(RunCallBack, Types) {
  Recorder first, other;
  EXPECT_EQ(SetRunCallBack(XFERT3_CALLBACK_MESSAGES, &first, Record), XFERT3_CALLBACK_SET);
  // A refused type must leave the registered callback alone: first still receives the messages
  // below, and other stays empty.
  EXPECT_EQ(SetRunCallBack(3, &other, Record), XFERT3_CALLBACK_UNKNOWN_TYPE);
  EXPECT_EQ(SetRunCallBack(0, &other, Record), XFERT3_CALLBACK_UNKNOWN_TYPE);
  EXPECT_EQ(SetRunCallBack(XFERT3_CALLBACK_SECOND, &other, Record),
            XFERT3_CALLBACK_SET);  // stored only, never called
  TempDir dir;
  FakeSteps steps(first);
  RunArgs args;
  const std::string path =
      dir.Write("one.xtr", kxtest::ExtractFile(kXferTypeQuillan, {{{1031, "Q"}}}));
  std::string keywords = WriteKeywordFile(dir);
  args.extractFile = path.c_str();
  args.keywordFile = keywords.data();
  args.maxClients = 1;
  EXPECT_EQ(RunConversion(args, steps), 0);
  // The "host 0" comes from args.hostYear, which is not set here, and "create 0" from a block
  // without a year end.
  EXPECT_EQ(first.log, (Log{"create 0", "years 0 100", "10", "host 0 100", "10", "11 100, Q"}));
  EXPECT_EQ(other.log, Log{});
  SetRunCallBack(XFERT3_CALLBACK_MESSAGES, nullptr, nullptr);
}

}  // namespace
