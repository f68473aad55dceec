// Client numbering and the fixed client record. AccountTable hands out account numbers
// (from firstAccount on) and stamps (strictly growing), remembers every converted source
// account with its numbers, is seeded from the check-point file "CHKPT" in the current
// directory, and owns the 150-byte fixed record at the start of the client record buffer.
//
// REQUIRES: the client record buffer (16150 bytes) outlives the AccountTable.
#ifndef KX_STORAGE_ACCOUNTTABLE_H
#define KX_STORAGE_ACCOUNTTABLE_H

#include <cstdint>

#include "storage/AccountEntries.h"

constexpr int CLIENT_RECORD_SIZE = 16150;
constexpr int FIXED_RECORD_SIZE = 150;
// Room for the client image behind the fixed record.
constexpr int MAX_IMAGE_SIZE = CLIENT_RECORD_SIZE - FIXED_RECORD_SIZE;
// The record tag of the fixed record, the client directory record and the record prefix.
constexpr uint16_t RECORD_TAG = 3535;

// Byte offsets of the fixed record (little-endian words).
namespace FixedRec {
constexpr int kAccount = 0;       // int32
constexpr int kName = 8;          // 60 characters, blank-padded, no terminator
constexpr int kNameWidth = 60;
constexpr int kMonthDay = 68;     // int32 month * 100 + day
constexpr int kZero72 = 72;       // int32 0
constexpr int kStamp = 76;        // int32
constexpr int kTag = 80;          // uint16 RECORD_TAG
constexpr int kByte93 = 93;       // byte 3
constexpr int kCode = 107;        // character '1' or '2'
constexpr int kByte108 = 108;     // character '1'
constexpr int kZero112 = 112;     // int32 0
constexpr int kStoredAt = 116;    // int32 seconds since 1970
constexpr int kOne120 = 120;      // int32 1
constexpr int kByte132 = 132;     // byte 0
}  // namespace FixedRec

// The current time in seconds since 1970, saturated to int32: stamps and the time of
// storing in the fixed record.
int32_t ClockSeconds();

class AccountTable {
 public:
  AccountTable(unsigned char* clientRecord, long firstAccount);

  // New stamp, fixed record reset. False (message printed) without a client record.
  bool InitFixedRec();
  // Stamp := the larger of the current time and the last stamp + 1.
  int32_t NewStamp();
  int32_t CurrentStamp() const;
  // The next account number; the one after it is handed out next time.
  int32_t NextAccountNumber();
  // First entry whose text equals text (letter case ignored); true when its account is
  // not 0. Without an equal entry account and stamp are 0.
  bool Lookup(const char* text, int32_t* account, int32_t* stamp /* OUT */) const;
  // Records a converted client. The table has no fixed size: every client of the run
  // and every line of "CHKPT" keeps its entry.
  void Append(const char* text, int32_t account, int32_t stamp);

  // Bytes 8-67: the first 60 characters of text, blank-padded.
  void SetFixedName(const char* text);
  // Int32 at 68: number from the fourth character on * 100 + number from the first.
  void SetFixedMonthDay(const char* text);
  // Byte 107: '2' for a text beginning with '2', 'F', 'f' or the byte 2, else '1'.
  void SetFixedCode(const char* text);

  unsigned char* ClientRecord() const { return record_; }

 private:
  void ReadCheckPoint();

  unsigned char* record_;
  int32_t lastStamp_ = 0;
  int32_t currentStamp_ = 0;
  int32_t nextAccount_ = 1;
  // Entry 0 is the empty text with account 0. Texts are kept whole; texts read from
  // "CHKPT" are cut to 10 characters.
  AccountEntries entries_;
};

#endif
