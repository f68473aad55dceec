// The run recorder: the extraction file's digest, and the run's rows in the conversion
// log as convert goes.
#include "log/RunRecorder.h"

#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>
#include <vector>

#include "kxwflat/Sha256.h"

namespace t3xfer {
namespace {

constexpr size_t kReadChunk = 1 << 16;

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// The lines said about the block follow its reason, one a line.
std::string LoggedReason(const BlockOutcome& block) {
  std::string text = block.reason;
  // The newline goes in only when there is text before it: no reason and the lines "a" and "b"
  // give "a\nb", with no blank first line.
  for (const std::string& line : block.lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

}  // namespace

bool FileDigest(const std::string& path, int64_t* size, std::string* sha256,
                const std::atomic<bool>* cancel) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  kxwflat::Sha256 hash;
  std::vector<unsigned char> chunk(kReadChunk);
  int64_t total = 0;
  size_t got;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) break;
    hash.Add(chunk.data(), got);
    total += static_cast<int64_t>(got);
  }
  // fread returns 0 on a read error as well as at the end, so the loop's end alone does not prove
  // that the file was read through.
  bool whole = std::ferror(file) == 0 && std::feof(file) != 0;
  std::fclose(file);
  if (!whole) return false;
  *size = total;
  *sha256 = kxwflat::HexDigest(hash.Finish());
  return true;
}

// The thread starts in the constructor's body, when the members it writes are already built. It
// holds this, so the task must stay where it was made.
FileDigestTask::FileDigestTask(std::string path) : path_(std::move(path)) {
  thread_ = std::thread([this] { read_ = FileDigest(path_, &size_, &sha256_, &cancel_); });
}

// Destroying a std::thread that is still joinable ends the program, and the thread writes to
// members, so it is joined before they go.
FileDigestTask::~FileDigestTask() {
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
}

// The join makes the thread's writes visible here, so the plain members need no lock. A second
// call skips the join and gives the same answer.
bool FileDigestTask::Wait(int64_t* size, std::string* sha256) {
  if (thread_.joinable()) thread_.join();
  if (!read_) return false;
  *size = size_;
  *sha256 = sha256_;
  return true;
}

// The order matters: the tables must exist before they are read or written, and the row needs the
// digest. A file that cannot be read leaves no row for the run.
bool RunRecorder::Start(const RunFacts& facts, std::string* error) {
  if (!log_.Ensure()) return *error = log_.ErrorText(), false;
  kxwflat::LoggedRun run;
  run.started = Now();
  run.fileName = facts.extract;
  const bool digested = facts.digest != nullptr
                            ? facts.digest->Wait(&run.fileSize, &run.fileSha256)
                            : FileDigest(facts.extract, &run.fileSize, &run.fileSha256);
  if (!digested) {
    return *error = "cannot read extraction file \"" + facts.extract + "\"", false;
  }
  fileSha256_ = run.fileSha256;
  packageCode_ = facts.packageCode;
  // Asked before StartRun adds this run's row, so the answer is about earlier runs. Earlier uses
  // both values to decide which lookups are needed.
  const StoringRuns stored = RunsThatStored(log_, fileSha256_, packageCode_);
  lastSameFileBlock_ = stored.lastSameFileBlock;
  earlierStored_ = stored.samePackage;
  seen_ = SeenClients{};
  run.package = facts.package;
  run.hostYear = facts.hostYear;
  run.firstAccount = facts.firstAccount;
  run_ = log_.StartRun(run);
  if (run_ == 0) return *error = log_.ErrorText(), false;
  return true;
}

EarlierMatch RunRecorder::Earlier(const BlockOutcome& block) {
  // The same client can only be one this run stored when no earlier run of the package
  // stored any: the filter of this run's stored clients rules most blocks out.
  const bool sameClientPossible =
      !block.sourceAccount.empty() &&
      (earlierStored_ || seen_.MayHold(block.sourceAccount, block.year));
  // With lastSameFileBlock_ at 40, block 40 is looked up with the file's digest and block 41
  // without it.
  return FindInLog(log_,
                   block.block <= lastSameFileBlock_ ? fileSha256_ : std::string(),
                   sameClientPossible ? packageCode_ : std::string(),
                   block.block,
                   block.sourceAccount,
                   block.year,
                   block.name);
}

// Fills the row without writing it. A stored block gets its account and digest, one that ended
// otherwise gets the reason text.
bool RunRecorder::Logged(const BlockOutcome& block, kxwflat::LoggedClient* client,
                         std::string* error) {
  client->block = block.block;
  client->sourceAccount = block.sourceAccount;
  client->name = block.name;
  client->year = block.year;
  client->status = StatusWord(block.status);
  if (block.status == BlockStatus::Stored) {
    client->account = block.account;
    kxwflat::Sha256Digest digest{};
    if (!log_.ClientDigest(block.account, &digest)) return *error = log_.ErrorText(), false;
    client->digest = digest;
    // The filter is filled only while Earlier consults it. The client is noted before its row is
    // written; should that write fail, the filter merely causes a needless lookup.
    if (!earlierStored_) {
      seen_.Note(block.sourceAccount, block.year);
    }
  } else {
    client->reason = LoggedReason(block);
  }
  return true;
}

bool RunRecorder::Record(const BlockOutcome& block, std::string* error) {
  kxwflat::LoggedClient client;
  if (!Logged(block, &client, error)) return false;
  if (!log_.LogClient(run_, client)) return *error = log_.ErrorText(), false;
  return true;
}

// The rows are all built before the first is written, so a digest that fails on a later block
// leaves nothing logged by this call.
bool RunRecorder::RecordAll(const std::vector<BlockOutcome>& blocks, std::string* error) {
  std::vector<kxwflat::LoggedClient> clients(blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (!Logged(blocks[i], &clients[i], error)) return false;
  }
  if (!log_.LogClients(run_, clients)) return *error = log_.ErrorText(), false;
  return true;
}

// Without a result the end time is still recorded, and EndOf tells such a run as Stopped rather
// than Killed.
bool RunRecorder::Finish(std::optional<int> result, std::string* error) {
  if (!log_.FinishRun(run_, result, Now())) return *error = log_.ErrorText(), false;
  return true;
}

}  // namespace t3xfer
