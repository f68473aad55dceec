// The stages of a conversion, each timed alone over a whole extraction file:
//   reader  LoadClient over every block;
//   fields  LoadClient, then every field of the sequence read once through GetField;
//   core    the whole conversion without a database: the run's loop with the storing
//           steps cut off where they would reach the host's database (read, map, build
//           the images ahead on the run's own thread, number the clients);
//   store   the whole conversion into a fresh database through kxwflat's conversion batch,
//           as t3xfer convert drives it but without the host command's own bookkeeping
//           (its peak memory is the library's and kxwflat's alone).
// Prints "clients seconds" on standard error (standard output takes the library's lines).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <kxwflat/kxwflat.h>

#include "converters/PackageConverters.h"
#include "extract/FieldAccess.h"
#include "extract/Reader.h"
#include "run/ClientSteps.h"
#include "run/Run.h"
#include "storage/StoreClient.h"

using namespace kx;

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int ReadBlocks(const char* path, bool everyField) {
  if (XferLdr(path, PackageConverters()) != kXferLdrOpened) return -1;
  const XferProg* converter = CurrentConverter();
  const uint32_t highest = converter->HighestField();
  char text[kGetFieldBufferSize];
  int blocks = 0;
  unsigned long filled = 0;
  while (LoadClient()) {
    ++blocks;
    if (!everyField) continue;
    for (uint32_t field = 1; field <= highest; ++field) {
      if (converter->FieldLineNo(field) != 0 && GetField(static_cast<int>(field), text)) ++filled;
    }
  }
  CloseXfer();
  if (everyField && filled == 0) std::fprintf(stderr, "no field held data\n");
  return blocks;
}

// The host's storing steps with the host's database left out: step 1 does everything up
// to the client directory (numbers, fixed record, image placed) and the client then
// counts as stored, so that steps 2 and 3 run as well.
class NoDatabaseSteps final : public ClientSteps {
 public:
  bool Create(AccountTable& accounts, const PreparedClient& client, StoredClient* out) override {
    StoredClient ignored;
    HostClientSteps().Create(accounts, client, &ignored);
    ++clients_;
    out->family = out->member = clients_;
    return true;
  }
  bool MemberYears(const PreparedClient& client, const StoredClient& stored) override {
    HostClientSteps().MemberYears(client, stored);
    return true;
  }
  bool HostYear(int hostYear, const PreparedClient& client, const StoredClient& stored) override {
    HostClientSteps().HostYear(hostYear, client, stored);
    return true;
  }
  int clients() const { return clients_; }

 private:
  int clients_ = 0;
};

// The run's arguments of every stage: the whole file, one host year, accounts from 1.
RunArgs StageArgs(const char* path, std::string& keywordFile) {
  RunArgs args;
  args.extractFile = path;
  args.keywordFile = keywordFile.data();
  args.hostYear = 2024;
  args.firstAccount = 1;
  args.maxClients = 1 << 30;
  return args;
}

int ConvertWithoutDatabase(const char* path, const char* keywords) {
  g_pCKxDb = nullptr;
  g_pCKXFileDir = nullptr;
  g_pCFamFileMgr = nullptr;
  std::string keywordFile = keywords;
  const RunArgs args = StageArgs(path, keywordFile);
  NoDatabaseSteps steps;
  if (RunConversion(args, steps) != XFERT3_DONE) return -1;
  return steps.clients();
}

// Ends every client as the host command does: kept when merged, rolled back otherwise,
// with a batch commit offered at every client boundary.
int EndEachClient(void* context, int code, const char*) {
  auto* db = static_cast<CKxDb*>(context);
  if (code == XFERT3_MSG_CLIENT_MERGED || code == XFERT3_MSG_CLIENT_SKIPPED) {
    db->EndClient(code == XFERT3_MSG_CLIENT_MERGED);
    db->CommitBatch(false);
  }
  return XFERT3_ANSWER_CONTINUE;
}

int ConvertIntoDatabase(const char* path, const char* keywords, const char* dbPath) {
  CKxDb db(dbPath);
  if (!db.Ok() || !db.BeginBatch()) return -1;
  // Written by the batch's writer thread, as convert writes a first conversion.
  db.StartWriterThread();
  KxHostScope host(db);
  std::string keywordFile = keywords;
  const RunArgs args = StageArgs(path, keywordFile);
  SetRunCallBack(XFERT3_CALLBACK_MESSAGES, &db, EndEachClient);
  const int result = RunConversion(args, HostClientSteps());
  SetRunCallBack(XFERT3_CALLBACK_MESSAGES, nullptr, nullptr);
  const bool committed = db.EndBatch();
  return result == 0 && committed ? static_cast<int>(db.DurableClients()) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool needsKeywords =
      argc > 1 && (std::strcmp(argv[1], "core") == 0 || std::strcmp(argv[1], "store") == 0);
  if (argc < 3 || (needsKeywords && argc < 4) || (std::strcmp(argv[1], "store") == 0 && argc < 5)) {
    std::fprintf(stderr,
                 "usage: kxw_stage reader|fields FILE | kxw_stage core FILE KEYWORDS | "
                 "kxw_stage store FILE KEYWORDS DB\n");
    return 2;
  }
  const std::string mode = argv[1];
  // The library's diagnostics are not part of the measure.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 2;
  const auto start = std::chrono::steady_clock::now();
  int clients = -1;
  if (mode == "reader") clients = ReadBlocks(argv[2], false);
  if (mode == "fields") clients = ReadBlocks(argv[2], true);
  if (mode == "core") clients = ConvertWithoutDatabase(argv[2], argv[3]);
  if (mode == "store") clients = ConvertIntoDatabase(argv[2], argv[3], argv[4]);
  const double seconds = Seconds(start);
  if (clients < 0) {
    std::fprintf(stderr, "kxw_stage: %s failed on %s\n", mode.c_str(), argv[2]);
    return 1;
  }
  std::fprintf(stderr, "%d %.6f\n", clients, seconds);
  return 0;
}
