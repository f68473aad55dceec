// Client numbering and the fixed client record. AccountTable hands out account numbers
// (from firstAccount on) and stamps (strictly growing, from the clock it is given),
// remembers every converted source account with its numbers, is seeded from the
// check-point file it is given (the run's is kxwhost::kCheckPointFile in the current
// directory), and owns the 150-byte fixed record at the start of the client record buffer.
//
// REQUIRES: the client record buffer (16150 bytes) outlives the AccountTable.
#ifndef KX_STORAGE_ACCOUNTTABLE_H
#define KX_STORAGE_ACCOUNTTABLE_H

#include <cstdint>
#include <functional>
#include <string>

#include "model/FixedRecord.h"
#include "storage/AccountEntries.h"

namespace kx {

constexpr int kClientRecordSize = 16150;
// Room for the client image behind the fixed record.
constexpr int kMaxImageSize = kClientRecordSize - kxwhost::FixedRec::kSize;

// The current time in seconds since 1970, saturated to int32: stamps and the time of
// storing in the fixed record.
int32_t ClockSeconds();

// Gives the time in seconds since 1970 (ClockSeconds for a run).
using Clock = std::function<int32_t()>;

class AccountTable {
 public:
  // Seeded from the check-point file at checkPointPath, when there is one (an empty path
  // names none); the clock gives the stamps and Now. A null clock reads as ClockSeconds.
  AccountTable(unsigned char* clientRecord, long firstAccount, const std::string& checkPointPath,
               Clock clock);

  // New stamp, fixed record reset. False (message printed) without a client record.
  bool InitFixedRec();
  // Stamp := the larger of the current time and the last stamp + 1.
  int32_t NewStamp();
  int32_t CurrentStamp() const;
  // The table's clock: the time of storing that goes with its stamps.
  int32_t Now() const;
  // The next account number; the one after it is handed out next time.
  int32_t NextAccountNumber();
  // First entry whose text equals text (letter case ignored); true when its account is
  // not 0. Without an equal entry account and stamp are 0.
  bool Lookup(const char* text, int32_t* account, int32_t* stamp /* OUT */) const;
  // Records a converted client. The table has no fixed size: every client of the run
  // and every line of the check-point file keeps its entry.
  void Append(const char* text, int32_t account, int32_t stamp);

  // The fixed record at the start of the client record buffer.
  FixedRecord Fixed() const { return FixedRecord(record_); }
  unsigned char* ClientRecord() const { return record_; }

 private:
  void ReadCheckPoint(const std::string& path);

  unsigned char* record_;
  Clock clock_;
  int32_t lastStamp_ = 0;
  int32_t currentStamp_ = 0;
  int32_t nextAccount_ = 1;
  // Entry 0 is the empty text with account 0. Texts are kept whole; texts read from
  // the check-point file are cut to 10 characters.
  AccountEntries entries_;
};

}  // namespace kx

#endif
