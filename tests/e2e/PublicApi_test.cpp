// The shipped samples converted through the four exports in this process, as the host
// application calls them: the callback's codes and texts, the merged count, maxClients,
// a stop asked for from inside the callback, a client the directory refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <kxwflat/kxwflat.h>
#include <kxwxfrt3/kxwxfrt3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CapturedOutput.h"
#include "Command.h"
#include "ExtractFixture.h"
#include "HostDatabase.h"
#include "kxwhost/Formats.h"

namespace {

using testing::HasSubstr;

// Convert passes this year and the member record lookup reads it back, so both have to use the
// same constant.
constexpr int kHostYear = 2025;

struct Message {
  int code;
  std::string text;
  // Equality lets EXPECT_EQ compare whole message lists, and PrintTo below makes a mismatch show
  // the code and the quoted text.
  bool operator==(const Message&) const = default;
  friend void PrintTo(const Message& m, std::ostream* os) {
    *os << m.code << " \"" << m.text << "\"";
  }
};

// Collects the messages; answers XFERT3_ANSWER_STOP to the message number stopAt (counted
// from 1).
struct Recorder {
  std::vector<Message> messages;
  // The value 0 never stops a run: the count it is compared with is taken after the push and is at
  // least 1.
  size_t stopAt = 0;
  // Static, so that it converts to a plain function pointer; the recorder comes back through
  // context. A null text is stored as "(null)", which keeps it distinct from the empty text the
  // tests expect. Only the message whose number equals stopAt is answered with a stop; later ones
  // would get the continue answer again.
  static int Callback(void* context, int code, const char* text) {
    auto* self = static_cast<Recorder*>(context);
    self->messages.push_back({code, text ? text : "(null)"});
    return self->messages.size() == self->stopAt ? XFERT3_ANSWER_STOP : XFERT3_ANSWER_CONTINUE;
  }
};

// The three messages of one stored client, in order. Merged(1, "Harrowgate Family Trust") ends
// with the text "1, Harrowgate Family Trust".
std::vector<Message> Merged(int account, const std::string& name) {
  return {{XFERT3_MSG_MEMBER_WRITTEN, ""},
          {XFERT3_MSG_MEMBER_WRITTEN, ""},
          {XFERT3_MSG_CLIENT_MERGED, std::to_string(account) + ", " + name}};
}

std::vector<Message> Join(std::vector<std::vector<Message>> parts) {
  std::vector<Message> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class PublicApi : public testing::Test {
 protected:
  // The exports read the check-point file "CHKPT" of the current directory, which they
  // offer no way to name: the tests run in a fresh one, where there is none.
  PublicApi() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
    // Opened before the host scope, which is built on a reference to it; the destructor releases
    // the two in the opposite order.
    db_ = std::make_unique<CKxDb>(DbPath().c_str());
    host_ = std::make_unique<KxHostScope>(*db_);
    XferT3_SetCallBack(XFERT3_CALLBACK_MESSAGES, &recorder_, &Recorder::Callback);
  }
  // The callback is cleared first because its context points at recorder_. The old directory is
  // restored here, before the members, dir_ among them, are destroyed.
  ~PublicApi() override {
    XferT3_SetCallBack(XFERT3_CALLBACK_MESSAGES, nullptr, nullptr);
    host_.reset();
    db_.reset();
    std::filesystem::current_path(previous_);
  }

  // Runs one conversion and returns its result code. diagnostics_ is replaced by each call, but
  // recorder_ keeps growing, so a test that converts twice clears the messages in between.
  int Convert(const std::string& extract, long firstAccount = 1, int maxClients = 1000) {
    // A local copy, because data() then gives a writable pointer, which a string literal would
    // not.
    std::string keywords = E2E_KEYWORDS;
    kxtest::CapturedOutput output(kxtest::kStandardOutput);
    const int result = Xfer_T3(0,
                               extract.c_str(),
                               keywords.data(),
                               "",
                               "",
                               0,
                               kHostYear,
                               0,
                               0,
                               0,
                               firstAccount,
                               maxClients);
    // Capturing ends before the return, so what the test prints afterwards is not swallowed.
    diagnostics_ = output.Stop();
    return result;
  }
  std::string DbPath() const { return (dir_.path() / "clients.db").string(); }
  std::vector<int64_t> Accounts() { return kxe2e::HostDatabase(DbPath()).Accounts(); }

  // Declared first and therefore destroyed last, after the database and host scope that use files
  // in it.
  kxtest::TempDir dir_;
  std::filesystem::path previous_;
  std::unique_ptr<CKxDb> db_;
  std::unique_ptr<KxHostScope> host_;
  Recorder recorder_;
  std::string diagnostics_;
};

const std::string kFernwick = kxe2e::Sample("fernwick.xtr");
const std::string kQuillan = kxe2e::Sample("quillan.xtr");

TEST_F(PublicApi, EveryClientIsReportedAndCounted) {
  EXPECT_EQ(XferT3_GetClientCount(kFernwick.c_str()), 4);
  // With firstAccount 0 the numbering in the empty database starts at 1. The second run asks for
  // 10 and gets 10 to 12, although 5 is free.
  ASSERT_EQ(Convert(kFernwick, 0), 0);
  EXPECT_EQ(recorder_.messages,
            Join({Merged(1, "Harrowgate Family Trust"),
                  Merged(2, "Estate of Margaret Ellen Dowling"),
                  Merged(3, "Fiducie familiale Tremblay"),
                  Merged(4, "Pinecrest Spousal Trust")}));
  EXPECT_EQ(XferT3_GetNumberMerged(), 4);
  EXPECT_EQ(diagnostics_, "");

  recorder_.messages.clear();
  ASSERT_EQ(Convert(kQuillan, 10), 0);
  // The name holds e-acute as the single byte E9, not as UTF-8. The escape ends at the "v", which
  // is no hex digit.
  EXPECT_EQ(recorder_.messages,
            Join({Merged(10, "Abernathy Alter Ego Trust"),
                  Merged(11, "Okafor Testamentary Trust"),
                  Merged(12, "Fiducie Gagnon-L\xe9vesque")}));
  // The count is that of the last run: 3, not 4 + 3 = 7.
  EXPECT_EQ(XferT3_GetNumberMerged(), 3);
  EXPECT_EQ(Accounts(), (std::vector<int64_t>{1, 2, 3, 4, 10, 11, 12}));
}

TEST_F(PublicApi, MaxClientsEndsTheRun) {
  ASSERT_EQ(Convert(kFernwick, 1, 2), 0);
  EXPECT_EQ(XferT3_GetNumberMerged(), 2);
  // Two clients with three messages each.
  EXPECT_EQ(recorder_.messages.size(), 6u);
  EXPECT_EQ(Accounts(), (std::vector<int64_t>{1, 2}));

  recorder_.messages.clear();
  // Zero means no clients at all, not "no limit", and the run still succeeds.
  ASSERT_EQ(Convert(kFernwick, 100, 0), 0);
  EXPECT_EQ(XferT3_GetNumberMerged(), 0);
  EXPECT_TRUE(recorder_.messages.empty());
  EXPECT_EQ(Accounts(), (std::vector<int64_t>{1, 2}));
}

TEST_F(PublicApi, StopAtTheFirstMemberMessageFinishesThatClientOnly) {
  recorder_.stopAt = 1;
  ASSERT_EQ(Convert(kFernwick), 0);
  // After the stop answer neither the second member message nor the merged message arrives, yet
  // the client is stored and counted.
  EXPECT_EQ(recorder_.messages, (std::vector<Message>{{XFERT3_MSG_MEMBER_WRITTEN, ""}}));
  EXPECT_EQ(XferT3_GetNumberMerged(), 1);
  EXPECT_EQ(Accounts(), (std::vector<int64_t>{1}));
  // Step 3 still ran: record 22 of the host year holds its prefix (kind 2).
  kxe2e::HostDatabase db(DbPath());
  EXPECT_EQ(kxe2e::Le32(db.MemberRecord(1, kHostYear, kxwhost::kMemberRecordLater),
                        kxwhost::RecordPrefix::kKind),
            2);
}

TEST_F(PublicApi, RefusedClientIsReportedAndTheRunGoesOn) {
  int error = 0;
  // Occupies account 2 beforehand, so the second block of the sample, which would get that number,
  // is refused.
  CKxDbRec* rec = db_->orphanMakeNewKxDbRec(2, 2, 1, 77, 2019, "", &error);
  ASSERT_NE(rec, nullptr);
  ASSERT_TRUE(db_->Commit(rec, false, &error));

  ASSERT_EQ(Convert(kFernwick), 0);
  // A refused client gives one message with an empty text in place of three, and the next client
  // is still numbered 3.
  EXPECT_EQ(recorder_.messages,
            Join({Merged(1, "Harrowgate Family Trust"),
                  {{XFERT3_MSG_CLIENT_SKIPPED, ""}},
                  Merged(3, "Fiducie familiale Tremblay"),
                  Merged(4, "Pinecrest Spousal Trust")}));
  EXPECT_EQ(XferT3_GetNumberMerged(), 3);

  // Answering XFERT3_ANSWER_STOP to a skipped client ends the run before the next block.
  recorder_.messages.clear();
  recorder_.stopAt = 1;
  // Starting at the occupied account 2 makes the very first block the refused one.
  ASSERT_EQ(Convert(kFernwick, 2), 0);
  EXPECT_EQ(recorder_.messages, (std::vector<Message>{{XFERT3_MSG_CLIENT_SKIPPED, ""}}));
  EXPECT_EQ(XferT3_GetNumberMerged(), 0);
  // Account 2 is the record made above; 1, 3 and 4 come from the first run.
  EXPECT_EQ(Accounts(), (std::vector<int64_t>{1, 2, 3, 4}));
}

TEST_F(PublicApi, ImageTooLargeForTheClientRecordIsRefusedWhole) {
  // The first client's fields hold "1", and its name, address and description fields an
  // 80-character text: its image does not fit the 16000 bytes behind the fixed record.
  // It is refused, not cut; its account number is used up.
  const std::string longText(80, 'W');
  // Both ends of each range are included.
  const std::vector<std::pair<int, int>> textRanges = {{556, 561},
                                                       {640, 665},
                                                       {744, 769},
                                                       {848, 865},
                                                       {940, 945},
                                                       {1007, 1030},
                                                       {1167, 1173},
                                                       {1220, 1230},
                                                       {1277, 1287},
                                                       {1334, 1373},
                                                       {1407, 1447}};
  kxtest::FieldMap full;
  // The order of the assignments matters: each later step overwrites the "1" set here.
  for (int field = 1; field <= 1447; ++field) full[field] = "1";
  // Fifteen groups of 37 fields: the first long text goes to field 2, the last to 37 * 14 + 23 =
  // 541, below the first range.
  for (int block = 0; block < 15; ++block)
    for (int offset : {2, 3, 7, 20, 21, 22, 23}) full[37 * block + offset] = longText;
  for (const auto& [first, last] : textRanges)
    for (int field = first; field <= last; ++field) full[field] = longText;
  // Set last, to replace the "1" in the name and date fields.
  full[1031] = "Overfull Trust";
  full[1032] = "31-12-2024";
  // An ordinary second client shows that the run continues after the refusal.
  const kxtest::FieldMap small = {{1028, "SMALL-1"}, {1031, "Small Trust"}, {1032, "31-12-2024"}};
  const std::string extract = dir_.Write("big.xtr", kxtest::ExtractFile(3, {full, small}));

  ASSERT_EQ(Convert(extract), 0);
  EXPECT_EQ(recorder_.messages,
            Join({{{XFERT3_MSG_CLIENT_SKIPPED, ""}}, Merged(2, "Small Trust")}));
  // Checked in two pieces, so that the byte count between them is not fixed by the test.
  EXPECT_THAT(diagnostics_, HasSubstr("Client image too large ("));
  EXPECT_THAT(diagnostics_, HasSubstr(" bytes), client not stored\n"));
  EXPECT_EQ(Accounts(), (std::vector<int64_t>{2}));
}

TEST_F(PublicApi, OpenFailuresReportTheirCodeAndConvertNothing) {
  const std::string old = dir_.Write("old.xtr", "#{QL T3 extract V2023\n#{/S1\nQL-X\n####\n");
  // The version message goes to standard error, which Convert does not capture.
  kxtest::CapturedOutput boxes(kxtest::kStandardError);
  EXPECT_EQ(Convert(old), 4);
  EXPECT_THAT(boxes.Stop(),
              HasSubstr("ERROR! Conversion extraction utility version does not match Kexmar."));
  // Three failures, three codes: 4 for the V2023 header, 1 for a missing file, 2 for a file
  // without a header.
  EXPECT_EQ(Convert((dir_.path() / "missing.xtr").string()), 1);
  EXPECT_EQ(Convert(dir_.Write("plain.txt", "no header\n")), 2);
  EXPECT_EQ(XferT3_GetNumberMerged(), 0);
  EXPECT_TRUE(recorder_.messages.empty());
  EXPECT_EQ(Accounts(), std::vector<int64_t>());
}

}  // namespace
