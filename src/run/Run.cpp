#include "run/Run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "base/Diagnostics.h"
#include "base/Texts.h"
#include "converters/PackageConverters.h"
#include "extract/Reader.h"
#include "hostcalls/HostCalls.h"
#include "kxwhost/Formats.h"
#include "model/KeyWordTable.h"
#include "run/BlockPreparer.h"
#include "run/ClientSteps.h"
#include "run/MessageBox.h"
#include "run/RunTestSeam.h"
#include "storage/AccountTable.h"
#include "storage/PreparedClient.h"
#include "storage/StoreClient.h"

namespace kx {

const char* const kVersionMismatchText =
    "ERROR! Conversion extraction utility version does not match Kexmar.";

namespace {

struct RunState {
  XferT3Callback callback = nullptr;
  void* context = nullptr;
  XferT3Callback second = nullptr;
  bool stop = false;
  bool running = false;
  int merged = 0;
  int hostYear = 0;
};

RunState& State() {
  static RunState state;
  return state;
}

// Calls the message callback unless the run was stopped; XFERT3_ANSWER_STOP stops it.
void Send(int code, const char* text) {
  RunState& s = State();
  if (s.callback == nullptr || s.stop) return;
  if (s.callback(s.context, code, text) == XFERT3_ANSWER_STOP) s.stop = true;
}

// Stores one prepared client through the three steps and reports it: merged only when
// every step stored what it had to, skipped (and nothing more) at the first that failed.
// The messages of its preparation are printed where the steps would have made them.
void StorePreparedClient(PreparedClient& client, AccountTable& accounts, ClientSteps& steps) {
  RunState& s = State();
  StoredClient stored;
  const bool created = steps.Create(accounts, client, &stored);
  if (created) client.memberImageLines.Release();
  if (!created || !steps.MemberYears(client, stored)) {
    Send(XFERT3_MSG_CLIENT_SKIPPED, "");
    return;
  }
  Send(XFERT3_MSG_MEMBER_WRITTEN, "");
  if (!steps.HostYear(s.hostYear, client, stored)) {
    Send(XFERT3_MSG_CLIENT_SKIPPED, "");
    return;
  }
  Send(XFERT3_MSG_MEMBER_WRITTEN, "");
  ++s.merged;
  char merged[kGetFieldBufferSize + 16];
  snprintf(merged, sizeof merged, "%d, %s", static_cast<int>(stored.member), client.name);
  Send(XFERT3_MSG_CLIENT_MERGED, merged);
}

// The per-run objects, created in this order after the extraction file is open and
// released, after the reader, in the order keyword table, keyword-file reader, account
// table, client record buffer.
struct RunObjects {
  std::unique_ptr<HostSysFile, HostDelete> keywordFile;
  std::unique_ptr<KeyWordTable> keywords;
  std::unique_ptr<unsigned char, decltype(&free)> record{nullptr, &free};
  std::unique_ptr<AccountTable> accounts;

  ~RunObjects() {
    CloseXfer();
    keywords.reset();
    keywordFile.reset();
    accounts.reset();
    record.reset();
  }
};

// Creates the per-run objects: XFERT3_DONE, XFERT3_OUT_OF_MEMORY, or XFERT3_KEYWORD_FILE_UNUSABLE
// (message printed) before the account table reads the check-point file: a keyword file
// that cannot be opened or holds no keyword records would store every client with an
// empty image.
int CreateRunObjects(const RunArgs& args, RunObjects* run /* OUT */) {
  try {
    const char* keywordPath = args.keywordFile != nullptr ? args.keywordFile : "";
    run->keywordFile.reset(HostSysFileNew());
    if (run->keywordFile == nullptr) return XFERT3_OUT_OF_MEMORY;
    const bool opened =
        HostSysFileInit(run->keywordFile.get(), keywordPath, kxwhost::kKeywordSectionFile) != 0;
    run->keywords = std::make_unique<KeyWordTable>(run->keywordFile.get());
    if (!opened || run->keywords->Count() == 0) {
      Diagnostic(
          "Keyword file %s cannot be opened or holds no keyword records, no client converted\n",
          keywordPath);
      return XFERT3_KEYWORD_FILE_UNUSABLE;
    }
    run->record.reset(static_cast<unsigned char*>(calloc(kClientRecordSize, 1)));
    if (run->record == nullptr) return XFERT3_OUT_OF_MEMORY;
    run->accounts = std::make_unique<AccountTable>(
        run->record.get(), args.firstAccount, kxwhost::kCheckPointFile, ClockSeconds);
  } catch (const std::bad_alloc&) {
    return XFERT3_OUT_OF_MEMORY;
  }
  return XFERT3_DONE;
}

// The run once the extraction file is open: per-run objects, then the client loop. Each
// block's messages come out as a run that reads, maps and stores one block after the
// other prints them: those of reading it first, then (unless maxClients is reached) those
// of mapping it, and none of a block after a stop. The preparer is destroyed, its thread
// joined, before the per-run objects and the reader are released.
int ConvertOpenFile(const RunArgs& args, ClientSteps& steps) {
  RunState& s = State();
  RunObjects run;
  s.hostYear = args.hostYear;
  if (const int created = CreateRunObjects(args, &run); created != XFERT3_DONE) return created;
  std::unique_ptr<BlockPreparer> blocks;
  try {
    blocks = std::make_unique<BlockPreparer>(*run.keywords, args.prepareAhead);
  } catch (const std::bad_alloc&) {
    return XFERT3_OUT_OF_MEMORY;
  }
  while (!s.stop) {
    PreparedBlock& block = blocks->Next();
    block.readLines.Release();
    if (!block.loaded) {
      if (block.error) std::rethrow_exception(block.error);
      break;
    }
    if (s.merged >= args.maxClients) break;
    run.accounts->InitFixedRec();
    block.client.mapLines.Release();
    if (block.error) std::rethrow_exception(block.error);
    StorePreparedClient(block.client, *run.accounts, steps);
  }
  return XFERT3_DONE;
}

// Releases the reader's state however the run ends.
struct ReaderRelease {
  ~ReaderRelease() { CloseXfer(); }
};

// Marks the run as in progress for its lifetime.
struct RunInProgress {
  RunInProgress() { State().running = true; }
  ~RunInProgress() { State().running = false; }
  RunInProgress(const RunInProgress&) = delete;
  RunInProgress& operator=(const RunInProgress&) = delete;
};

}  // namespace

int RunConversion(const RunArgs& args, ClientSteps& steps) {
  RunState& s = State();
  // A run started from inside the callback would reset the reader and the counts of the
  // run that called it.
  if (s.running) {
    if (args.extractStream != nullptr) fclose(args.extractStream);  // the run owns it
    return XFERT3_RUN_IN_PROGRESS;
  }
  const RunInProgress inProgress;
  s.merged = 0;
  s.stop = false;
  const ReaderRelease release;
  const int opened = args.extractStream != nullptr
                         ? XferLdrStream(args.extractStream, PackageConverters())
                         : XferLdr(args.extractFile, PackageConverters());
  if (opened != kXferLdrOpened) {
    CloseXfer();
    if (opened == XFERT3_VERSION_MISMATCH) ShowMessageBox(kVersionMismatchText);
    return opened;
  }
  return ConvertOpenFile(args, steps);
}

int SetRunCallBack(int type, void* context, XferT3Callback callback) {
  RunState& s = State();
  if (type == XFERT3_CALLBACK_MESSAGES) {
    s.callback = callback;
    s.context = context;
    return XFERT3_CALLBACK_SET;
  }
  if (type == XFERT3_CALLBACK_SECOND) {
    s.second = callback;
    return XFERT3_CALLBACK_SET;
  }
  return XFERT3_CALLBACK_UNKNOWN_TYPE;
}

int MergedCount() { return State().merged; }
int RunHostYear() { return State().hostYear; }

}  // namespace kx
