// A run that reads and maps ahead on its own thread against one that reads, maps and
// stores each block in turn on the caller's thread: the same callback messages, with the
// library's lines among them at the same places, into a real host database. The blocks
// print lines of their own (a block cut short, fields over 80 characters, an image too
// large), and the runs end early (a stop answered from the callback, maxClients).
#include <gtest/gtest.h>

#include <kxwflat/kxwflat.h>

#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ExtractFixture.h"
#include "base/Diagnostics.h"
#include "model/ObjMgr.h"
#include "run/ClientSteps.h"
#include "run/Run.h"

using namespace kx;

namespace {

using Events = std::vector<std::string>;

// The run's callback messages ("code text") and library lines ("> line"), in order.
Events* g_events = nullptr;

void RecordLine(const char* text) {
  std::string line = text;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  while (!line.empty() && line.front() == '\n') line.erase(0, 1);
  g_events->push_back("> " + line);
}

struct Answers {
  Events* events;
  int stopAt;  // answer XFERT3_ANSWER_STOP to this message (from 0), or -1
  int messages = 0;
};

int RecordMessage(void* context, int code, const char* text) {
  auto* answers = static_cast<Answers*>(context);
  answers->events->push_back(std::to_string(code) +
                             (text[0] != '\0' ? " " + std::string(text) : ""));
  return answers->messages++ == answers->stopAt ? XFERT3_ANSWER_STOP : XFERT3_ANSWER_CONTINUE;
}

// Repeated events once, with their count: "> line x3".
Events Collapsed(const Events& events) {
  Events out;
  for (size_t i = 0; i < events.size();) {
    size_t j = i;
    while (j < events.size() && events[j] == events[i]) ++j;
    out.push_back(j - i > 1 ? events[i] + " x" + std::to_string(j - i) : events[i]);
    i = j;
  }
  return out;
}

const std::string kLong(90, 'L');  // over the 80 characters a field keeps

kxtest::FieldMap Client(const std::string& source, const std::string& name) {
  return {{1028, source}, {1031, name}, {1032, "31-12-2024"}};
}

// A block whose lines overflow the reader's buffer (the rest of it is read as a block of
// its own): the name and source account, both over 80 characters, and every other field
// 80 characters.
kxtest::FieldMap CutShort() {
  kxtest::FieldMap fields = Client(kLong, "Cut " + kLong);
  for (int field : kxtest::FieldsInLineOrder(kXferTypeFernwick))
    if (fields.count(field) == 0) fields[field] = std::string(80, 'c');
  return fields;
}

// A block whose image does not fit the client record: every field holds 40 characters,
// its name over 80.
kxtest::FieldMap Overfull() {
  kxtest::FieldMap fields;
  for (int field : kxtest::FieldsInLineOrder(kXferTypeFernwick))
    fields[field] = std::string(40, '7');
  fields[1031] = "Overfull " + kLong;
  fields[1032] = "31-12-2024";
  return fields;
}

const std::string kTruncated = "> Data truncated in RawField";

class RunAhead : public testing::Test {
 protected:
  // Converts content into a fresh database, reading ahead or not: the collapsed events.
  Events Run(const std::string& content, bool ahead, int maxClients = 100, int stopAt = -1) {
    const kxtest::TempDir dir;
    const std::string path = dir.Write("run.xtr", content);
    const std::string dbPath = (dir.path() / "clients.db").string();
    Events events;
    {
      CKxDb db(dbPath.c_str());
      KxHostScope host(db);
      Answers answers{&events, stopAt};
      g_events = &events;
      const DiagnosticSink previous = SetDiagnosticSink(RecordLine);
      SetRunCallBack(XFERT3_CALLBACK_MESSAGES, &answers, RecordMessage);
      std::string keywords = KXW_RUN_KEYWORDS;
      RunArgs args;
      args.extractFile = path.c_str();
      args.keywordFile = keywords.data();
      args.hostYear = 2025;
      args.firstAccount = 1;
      args.maxClients = maxClients;
      args.prepareAhead = ahead;
      EXPECT_EQ(RunConversion(args, HostClientSteps()), XFERT3_DONE);
      SetRunCallBack(XFERT3_CALLBACK_MESSAGES, nullptr, nullptr);
      SetDiagnosticSink(previous);
      g_events = nullptr;
    }
    return Collapsed(events);
  }
};

// Merged client: both member messages, then the merge naming account and name.
Events Merged(const std::string& accountAndName) { return {"10 x2", "11 " + accountAndName}; }

Events Joined(std::initializer_list<Events> parts) {
  Events all;
  for (const Events& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(RunAhead, LinesComeWithTheirClientAheadAndInTurn) {
  const std::string file = kxtest::ExtractFile(kXferTypeFernwick,
                                               {Client("A-1", "Alpha"),
                                                CutShort(),
                                                Client(kLong, "Beta " + kLong),
                                                Overfull(),
                                                Client("O-1", "Omega")});
  const Events alpha = Merged("1, Alpha");
  // The cut block: the reader's warning, then the name and the source account cut to 80.
  const Events cut =
      Joined({{"> *** Warning *** CltBuff too small some data lost", kTruncated + " x2"},
              Merged("2, Cut " + std::string(76, 'L'))});
  const Events rest = Merged("3, ");  // the lines after the cut, read as a block
  const Events beta = Joined({{kTruncated + " x2"}, Merged("4, Beta " + std::string(75, 'L'))});
  struct Case {
    const char* name;
    int maxClients;
    int stopAt;
    Events expected;
  };
  const Case cases[] = {
      {"whole file",
       100,
       -1,
       Joined({alpha,
               cut,
               rest,
               beta,
               {kTruncated, "> Client image too large (19497 bytes), client not stored", "12"},
               Merged("6, Omega")})},
      // Stopped at Alpha's last message: nothing of the blocks read ahead.
      {"stop after a client", 100, 2, alpha},
      // Stopped inside the cut block's client: it is still stored, silently.
      {"stop inside a client", 100, 4, Joined({alpha, {cut[0], cut[1], "10 x2"}})},
      // maxClients reached: the next block is read (its reader's line), not mapped.
      {"maxClients reached", 1, -1, Joined({alpha, {cut[0]}})},
      {"maxClients reached after a cut block", 3, -1, Joined({alpha, cut, rest})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(file, false, c.maxClients, c.stopAt), c.expected) << c.name << ", in turn";
    EXPECT_EQ(Run(file, true, c.maxClients, c.stopAt), c.expected) << c.name << ", ahead";
  }
}

// Page allocations of the table managers, counted; the one numbered g_failingPage (from
// 0) fails as if memory had run out.
int g_pages = 0;
int g_failingPage = -1;

void* CountedPage(size_t bytes) {
  return g_pages++ == g_failingPage ? nullptr : std::malloc(bytes);
}

TEST_F(RunAhead, MemoryRunningOutWhileMappingFailsThatClientOnly) {
  const ObjMgr::PageAllocator previous = ObjMgr::SetPageAllocator(CountedPage);
  g_pages = 0;
  g_failingPage = -1;
  ASSERT_EQ(Run(kxtest::ExtractFile(kXferTypeFernwick, {Client("A-1", "Alpha")}), false),
            Merged("1, Alpha"));
  const int pagesOfAClient = g_pages;  // its image and the image of its member records
  const std::string file = kxtest::ExtractFile(
      kXferTypeFernwick, {Client("A-1", "Alpha"), Client("B-1", "Beta"), Client("G-1", "Gamma")});
  for (const bool ahead : {false, true}) {
    g_pages = 0;
    g_failingPage = pagesOfAClient;  // the first page of Beta's mapping
    // Beta is skipped with the pool's message and takes no account number.
    EXPECT_EQ(Run(file, ahead),
              Joined({Merged("1, Alpha"),
                      {"> Error in allocing ObjMgr objects in TableMgr::TableMgr", "12"},
                      Merged("2, Gamma")}))
        << (ahead ? "ahead" : "in turn");
  }
  ObjMgr::SetPageAllocator(previous);
}

}  // namespace
