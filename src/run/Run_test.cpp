#include "run/Run.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "ExtractFixture.h"
#include "extract/Reader.h"
#include "run/ClientSteps.h"
#include "run/MessageBox.h"
#include "storage/StoreClient.h"

namespace {

using kxtest::FieldMap;
using kxtest::TempDir;

constexpr int kHostYear = 2025;
using Log = std::vector<std::string>;

// One log of storing steps and messages, in the order they happened.
struct Recorder {
  std::vector<std::string> log;
  int messages = 0;
  int stopAt = -1;  // answer -1 to this message (0-based)
};

int Record(void* context, int code, const char* text) {
  auto* recorder = static_cast<Recorder*>(context);
  recorder->log.push_back(std::to_string(code) + (text[0] != '\0' ? " " + std::string(text) : ""));
  return recorder->messages++ == recorder->stopAt ? ANSWER_STOP : 0;
}

// Storing steps that only log; Create fails for the calls listed in failing.
class FakeSteps : public ClientSteps {
 public:
  explicit FakeSteps(Recorder& recorder, std::vector<int> failing = {})
      : recorder_(recorder), failing_(std::move(failing)) {}
  bool Create(KeyWordTable&, AccountTable&, int year, StoredClient* out) override {
    const int call = creates_++;
    recorder_.log.push_back("create " + std::to_string(year));
    out->member = 100 + call;
    for (int f : failing_)
      if (f == call) return false;
    return true;
  }
  void MemberYears(KeyWordTable&, int year, const StoredClient& client) override {
    recorder_.log.push_back("years " + std::to_string(year) + " " + std::to_string(client.member));
  }
  void HostYear(KeyWordTable&, int hostYear, const StoredClient& client) override {
    recorder_.log.push_back("host " + std::to_string(hostYear) + " " + std::to_string(client.member));
  }

 private:
  Recorder& recorder_;
  std::vector<int> failing_;
  int creates_ = 0;
};

std::vector<std::string> g_boxes;
void RecordBox(const char* text) { g_boxes.push_back(text); }

class RunTest : public testing::Test {
 protected:
  void SetUp() override {
    g_boxes.clear();
    SetMessageBoxSink(RecordBox);
    SetRunCallBack(1, &recorder_, Record);
  }
  void TearDown() override {
    SetMessageBoxSink(nullptr);
    SetRunCallBack(1, nullptr, nullptr);
  }
  // Runs the conversion of content through steps.
  int Run(const std::string& content, ClientSteps& steps, int maxClients = 100) {
    const std::string path = dir_.Write("run.xtr", content);
    RunArgs args;
    args.extractFile = path.c_str();
    char keywords[] = "no-such-keyword-file";
    args.keywordFile = keywords;
    args.hostYear = kHostYear;
    args.firstAccount = 1;
    args.maxClients = maxClients;
    return RunConversion(args, steps);
  }
  static std::string ThreeClients() {
    return kxtest::ExtractFile(XFER_TYPE_FERNWICK, {{{1031, "Alpha"}, {1032, "31-12-2024"}},
                                                    {{1031, "Beta"}, {1032, "2024"}},
                                                    {{1031, "Gamma"}, {1032, "31-12-99999999999"}}});
  }
  TempDir dir_;
  Recorder recorder_;
};

TEST_F(RunTest, EveryClientIsStoredAndReported) {
  FakeSteps steps(recorder_);
  EXPECT_EQ(Run(ThreeClients(), steps), 0);
  EXPECT_EQ(recorder_.log, (Log{"create 2024", "years 2024 100", "10", "host 2025 100", "10", "11 100, Alpha",
                                "create 0", "years 0 101", "10", "host 2025 101", "10", "11 101, Beta",
                                "create 2147483647", "years 2147483647 102", "10", "host 2025 102", "10",
                                "11 102, Gamma"}));
  EXPECT_EQ(MergedCount(), 3);
  EXPECT_EQ(RunHostYear(), kHostYear);
  EXPECT_EQ(CltBuff(), nullptr);  // the reader was released
}

TEST_F(RunTest, FailedClientIsSkippedAndDoesNotCountAgainstMaxClients) {
  FakeSteps steps(recorder_, {0});
  EXPECT_EQ(Run(ThreeClients(), steps, 1), 0);
  EXPECT_EQ(recorder_.log,
            (Log{"create 2024", "12", "create 0", "years 0 101", "10", "host 2025 101", "10", "11 101, Beta"}));
  EXPECT_EQ(MergedCount(), 1);
}

TEST_F(RunTest, MaxClientsZeroOrLessConvertsNothing) {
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
  const Case cases[] = {
      {0, {"create 2024", "years 2024 100", "10", "host 2025 100"}, 1},
      {1, {"create 2024", "years 2024 100", "10", "host 2025 100", "10"}, 1},
      {2, {"create 2024", "years 2024 100", "10", "host 2025 100", "10", "11 100, Alpha"}, 1},
  };
  for (const Case& c : cases) {
    recorder_ = Recorder{};
    recorder_.stopAt = c.stopAt;
    FakeSteps steps(recorder_);
    EXPECT_EQ(Run(ThreeClients(), steps), 0);
    EXPECT_EQ(recorder_.log, c.log) << c.stopAt;
    EXPECT_EQ(MergedCount(), c.merged) << c.stopAt;
  }
}

TEST_F(RunTest, StopAtSkippedClient) {
  recorder_.stopAt = 0;
  FakeSteps steps(recorder_, {0});
  EXPECT_EQ(Run(ThreeClients(), steps), 0);
  EXPECT_EQ(recorder_.log, (Log{"create 2024", "12"}));
  EXPECT_EQ(MergedCount(), 0);
}

TEST_F(RunTest, WithoutCallbackEveryBlockIsConverted) {
  SetRunCallBack(1, nullptr, nullptr);
  FakeSteps steps(recorder_);
  EXPECT_EQ(Run(ThreeClients(), steps), 0);
  EXPECT_EQ(MergedCount(), 3);
  EXPECT_EQ(recorder_.log.size(), 9u);  // only the steps
}

TEST_F(RunTest, CallbackReplacedInsideTheCallbackTakesOverWithTheNextMessage) {
  static Recorder second;
  second = Recorder{};
  recorder_.stopAt = -1;
  struct Switch {
    static int Once(void* context, int code, const char* text) {
      SetRunCallBack(1, &second, Record);
      return Record(context, code, text);
    }
  };
  SetRunCallBack(1, &recorder_, Switch::Once);
  FakeSteps steps(second);
  EXPECT_EQ(Run(kxtest::ExtractFile(XFER_TYPE_FERNWICK, {{{1031, "A"}}}), steps), 0);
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
  const Case cases[] = {
      {"no header", "client\n####\n", 2, 0},
      {"unknown type", "#{ZZ9 V2024\nclient\n####\n", 2, 0},
      {"version mismatch", "#{FW3 V2023\nclient\n####\n", 4, 1},
  };
  for (const Case& c : cases) {
    g_boxes.clear();
    FakeSteps steps(recorder_);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run(c.content, steps), c.result) << c.name;
    testing::internal::GetCapturedStdout();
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
  ASSERT_EQ(Run(ThreeClients(), steps), 0);
  ASSERT_EQ(MergedCount(), 3);
  RunArgs args;
  args.extractFile = "/nonexistent/file.xtr";
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunConversion(args, steps), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Couldn't open file /nonexistent/file.xtr\n");
  EXPECT_EQ(MergedCount(), 0);
}

TEST(RunCallBack, Types) {
  Recorder first, other;
  EXPECT_EQ(SetRunCallBack(1, &first, Record), 0);
  EXPECT_EQ(SetRunCallBack(3, &other, Record), -1);
  EXPECT_EQ(SetRunCallBack(0, &other, Record), -1);
  EXPECT_EQ(SetRunCallBack(2, &other, Record), 0);  // stored only, never called
  TempDir dir;
  FakeSteps steps(first);
  RunArgs args;
  const std::string path = dir.Write("one.xtr", kxtest::ExtractFile(XFER_TYPE_QUILLAN, {{{1031, "Q"}}}));
  args.extractFile = path.c_str();
  args.maxClients = 1;
  EXPECT_EQ(RunConversion(args, steps), 0);
  EXPECT_EQ(first.log, (Log{"create 0", "years 0 100", "10", "host 0 100", "10", "11 100, Q"}));
  EXPECT_EQ(other.log, Log{});
  SetRunCallBack(1, nullptr, nullptr);
}

}  // namespace
