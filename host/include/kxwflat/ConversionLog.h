// The conversion log: the host's record, in the client database beside the client tables,
// of every conversion run and of what became of every client block of it. The tables
// (conversion_run, conversion_client and the index conversion_client_source) are created
// by Ensure on a database that lacks them; the client directory and family files never
// read them, and every reader works with and without them.
//
// Writes go into the connection's current transaction when there is one (a conversion
// batch), so a client's log row is committed together with the client it describes.
//
// Lifetimes: a ConversionLog is used on the thread of its CKxDb and must not outlive it.
#ifndef KXWFLAT_CONVERSIONLOG_H
#define KXWFLAT_CONVERSIONLOG_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kxwflat/Sha256.h"
#include "kxwflat/kxwflat.h"

namespace kxwflat {

// One row of conversion_run.
struct LoggedRun {
  int64_t run = 0;
  int64_t started = 0;              // seconds since 1970
  std::optional<int64_t> finished;  // none while running or when the run was killed
  std::string fileName;
  int64_t fileSize = 0;
  std::string fileSha256;  // lower-case hex
  std::string package;     // the header's type code
  int hostYear = 0;
  int64_t firstAccount = 0;
  std::optional<int> result;      // the result of the conversion, once it returned
  std::optional<int64_t> undone;  // when the run was undone
  int64_t stored = 0;
  int64_t notStored = 0;

  bool operator==(const LoggedRun&) const = default;
};

// One row of conversion_client.
struct LoggedClient {
  int block = 0;              // position of the client block in the file, from 1
  int64_t account = 0;        // the account it was stored under; 0 when not stored
  std::string sourceAccount;  // "" when the block has none
  std::string name;
  int year = 0;
  std::string status;                  // "stored", "skipped", "failed" or "duplicate"
  std::string reason;                  // "" when stored
  std::optional<Sha256Digest> digest;  // of the client's rows as stored (ClientDigest)

  bool operator==(const LoggedClient&) const = default;
};

// An earlier conversion of a client: the account and the run that stored it, and the
// name it was stored with.
struct Converted {
  int64_t account = 0;
  int64_t run = 0;  // 0: not converted before
  std::string name;

  bool operator==(const Converted&) const = default;
};

// What Undo did.
struct UndoOutcome {
  enum class Result { Undone, NoSuchRun, AlreadyUndone, Changed, Failed };
  Result result = Result::Failed;
  // Undone: the accounts removed. Changed: the accounts whose rows differ from what the
  // run stored (nothing was removed).
  std::vector<int64_t> accounts;
  std::string error;  // Failed: why

  bool operator==(const UndoOutcome&) const = default;
};

class KXWFLAT_API ConversionLog {
 public:
  explicit ConversionLog(CKxDb& db);
  ~ConversionLog();
  ConversionLog(const ConversionLog&) = delete;
  ConversionLog& operator=(const ConversionLog&) = delete;

  // True when the database holds the log tables.
  bool Present();
  // Creates the log tables and raises PRAGMA user_version when the database lacks them
  // (an upgrade in place). False, with ErrorText, when they cannot be created.
  bool Ensure();

  // Records a run that starts (run, finished, result, undone and the counts of `run` are
  // not read) and commits it at once when no transaction is open. The run number, 0 on
  // failure.
  int64_t StartRun(const LoggedRun& run);
  // Records one client block of the run and counts it as stored or not stored; a block
  // the run recorded before keeps its row (true, nothing changed).
  bool LogClient(int64_t run, const LoggedClient& client);
  // LogClient for each block, all in one transaction (or savepoint): all or none.
  bool LogClients(int64_t run, const std::vector<LoggedClient>& clients);
  // Records the end of the run: the conversion's result (none when the run ended before
  // the conversion was called, stopped while it started up) and the time.
  bool FinishRun(int64_t run, std::optional<int> result, int64_t finished);
  // *count := the client blocks of the run recorded with exactly this reason. False on a
  // database error; 0 when the database has no log.
  bool CountBlocks(int64_t run, const std::string& reason, int64_t* count /* OUT */);

  // SHA-256 over the client's rows as they are stored now. The bytes hashed, in order,
  // every integer as 8 bytes little-endian (two's complement), every blob as its length
  // (8 bytes) followed by its bytes:
  //   'A', account;
  //   'D', record                                   - the client_directory row, if any;
  //   'F', year                                     - each family_file row, by year;
  //   'M', year, member_id, identifier, perm_record - each member row, by (year, member_id);
  //   'R', year, member_id, record_no, data         - each member_record row, by (year,
  //                                                   member_id, record_no);
  // where the letters are single bytes. False on a database error.
  bool ClientDigest(int64_t account, Sha256Digest* digest /* OUT */);

  // Earlier conversions of a client block: clients stored by a run that was not undone
  // and still in the client directory, the earliest first (by run, then block). Both
  // also find the clients logged in the current transaction. found->run is 0 when there
  // is none; false on a database error. A database without the log finds nothing.
  //
  // The client stored from the block at this position (from 1) of an extraction file with
  // this SHA-256 (lower-case hex), whatever its fields.
  bool FindSameBlock(const std::string& fileSha256, int block, Converted* found /* OUT */);
  // The last position FindSameBlock can find a client at for the file: the highest block
  // a run not undone of the file stored (0 for none); false on a database error.
  bool LastStoredBlock(const std::string& fileSha256, int* block /* OUT */);
  // A client stored with this source account and year n from a file of the package whose
  // type code is packageCode (the run's package begins with it, in any case): the earliest
  // stored with this name when there is one, else the earliest with another name (compare
  // found->name). Nothing for an empty source account or type code.
  bool FindSameClient(const std::string& packageCode, const std::string& sourceAccount, int year,
                      const std::string& name, Converted* found /* OUT */);

  // Every run, in the order they started (none when the database has no log).
  bool ListRuns(std::vector<LoggedRun>* runs /* OUT */);
  // The client blocks the run recorded, in the order of the file, without their digests
  // (none when the database has no log). False on a database error.
  bool RunClients(int64_t run, std::vector<LoggedClient>* clients /* OUT */);

  // In one transaction, removes every client the run stored (client directory record,
  // family files, members, member records) and marks the run undone at `now`; refuses,
  // changing nothing, when one of those clients' rows differ from what the run stored.
  UndoOutcome Undo(int64_t run, int64_t now);

  const std::string& ErrorText() const { return error_; }

 private:
  struct Statements;
  bool Fail(const std::string& what);
  // The row of one block and its count, in the unit of writes open.
  bool Insert(int64_t run, const LoggedClient& client);
  CKxDb& db_;
  Statements* statements_;
  std::string error_;
  // Runs one of the Find queries, bound by bind (a function of the statement), and reads
  // its first row into *found.
  template <typename BindFn>
  bool FindFirst(const char* sql, BindFn bind, Converted* found);
  bool logSeen_ = false;  // the log's tables were found (the Find queries)
};

}  // namespace kxwflat

#endif
