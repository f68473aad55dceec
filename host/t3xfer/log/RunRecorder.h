// What convert records of its run in the conversion log of the client database: the run
// when it starts (the extraction file's name, size and SHA-256, the package, the host
// year, the first account), each client block as it ends, in the transaction that holds
// the client, and the run's result at the end. Also answers whether a block was
// converted before (see AlreadyConverted.h): by an earlier run that was not undone, or
// by an earlier block of this run.
#ifndef T3XFER_RUNRECORDER_H
#define T3XFER_RUNRECORDER_H

#include <atomic>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kxwflat/ConversionLog.h"
#include "kxwflat/kxwflat.h"
#include "log/AlreadyConverted.h"
#include "log/SeenClients.h"
#include "scan/BlockOutcome.h"

namespace t3xfer {

// Size and SHA-256 (lower-case hex) of a file; false when it cannot be read whole (or
// when *cancel became true while it was read).
bool FileDigest(const std::string& path, int64_t* size /* OUT */, std::string* sha256 /* OUT */,
                const std::atomic<bool>* cancel = nullptr);

// FileDigest on a thread of its own, started at once: the digest of a large extraction
// file is taken while the run starts up (the file's encoding checked, the database
// opened). A task not waited for is cancelled and joined when it goes.
class FileDigestTask {
 public:
  explicit FileDigestTask(std::string path);
  ~FileDigestTask();
  FileDigestTask(const FileDigestTask&) = delete;
  FileDigestTask& operator=(const FileDigestTask&) = delete;
  // Waits for the digest; FileDigest's result.
  bool Wait(int64_t* size /* OUT */, std::string* sha256 /* OUT */);

 private:
  std::string path_;
  std::atomic<bool> cancel_{false};
  bool read_ = false;
  int64_t size_ = 0;
  std::string sha256_;
  std::thread thread_;
};

struct RunFacts {
  std::string extract;      // the extraction file as given
  std::string package;      // the header's type text without the utility's version
  std::string packageCode;  // the type code it begins with ("FW3", "QL")
  int hostYear = 0;
  long firstAccount = 0;
  FileDigestTask* digest =
      nullptr;  // the extraction file's digest under way (null: taken by Start)
};

class RunRecorder {
 public:
  explicit RunRecorder(CKxDb& db) : log_(db) {}

  // Creates the log tables when the database lacks them and records the run's start
  // (committed at once). False with *error set.
  bool Start(const RunFacts& facts, std::string* error /* OUT */);
  // The client stored earlier from the same block of a file with the same digest, else
  // one with the block's package, source account and year n (the same client when its
  // name is the block's too).
  EarlierMatch Earlier(const BlockOutcome& block);
  // Records the block as it ended, in the connection's current transaction; a stored
  // block with the digest of its rows as they are now. False with *error set.
  bool Record(const BlockOutcome& block, std::string* error /* OUT */);
  // Record for each block, in one transaction; a block recorded before keeps its row.
  bool RecordAll(const std::vector<BlockOutcome>& blocks, std::string* error /* OUT */);
  // Records the conversion's result and the end time; no result for a run stopped before
  // the conversion was called.
  bool Finish(std::optional<int> result, std::string* error /* OUT */);

  int64_t Run() const { return run_; }
  // After Start: true when Earlier asks the log for most blocks (earlier runs not undone
  // stored clients of the package, or blocks of the same file), false when only for a few.
  bool AsksTheLogOften() const { return earlierStored_ || lastSameFileBlock_ > 0; }

 private:
  bool Logged(const BlockOutcome& block, kxwflat::LoggedClient* client /* OUT */,
              std::string* error /* OUT */);
  kxwflat::ConversionLog log_;
  int64_t run_ = 0;
  std::string fileSha256_;
  std::string packageCode_;
  // Up to this block, earlier runs not undone of a file with the same digest stored
  // clients: those blocks are looked up by their position.
  int lastSameFileBlock_ = INT_MAX;
  // When no earlier run of the package has a stored client left, a block can only repeat
  // one stored by this run: a filter that grows with the clients (three bits set for each
  // source account and year recorded as stored) then tells, for most blocks, that the log
  // need not be asked. A block whose bits are all set in one of its sets may belong to
  // another client: the log decides.
  bool earlierStored_ = true;
  SeenClients seen_;
};

}  // namespace t3xfer

#endif
