// Client numbering and the fixed client record. AccountTable hands out account numbers
// (from firstAccount on) and stamps (strictly growing), remembers every converted source
// account with its numbers, is seeded from the check-point file "CHKPT" in the current
// directory, and owns the 150-byte fixed record at the start of the client record buffer.
//
// REQUIRES: the client record buffer (16150 bytes) outlives the AccountTable.
#ifndef KX_STORAGE_ACCOUNTTABLE_H
#define KX_STORAGE_ACCOUNTTABLE_H

#include <cstdint>
#include <string>
#include <vector>

constexpr int CLIENT_RECORD_SIZE = 16150;
constexpr int FIXED_RECORD_SIZE = 150;

class AccountTable {
 public:
  AccountTable(unsigned char* clientRecord, long firstAccount);

  // New stamp, fixed record reset. False (message printed) without a client record.
  bool InitFixedRec();
  int32_t NewStamp();
  int32_t CurrentStamp() const;
  int32_t NextAccountNumber();
  bool Lookup(const char* text, int32_t* account, int32_t* stamp /* OUT */) const;
  bool Append(const char* text, int32_t account, int32_t stamp);

  void SetFixedName(const char* text);
  void SetFixedMonthDay(const char* text);
  void SetFixedCode(const char* text);

  unsigned char* ClientRecord() const { return record_; }

 private:
  struct Entry {
    int32_t account = 0;
    int32_t stamp = 0;
    std::string text;
  };
  unsigned char* record_;
  int32_t lastStamp_ = 0;
  int32_t currentStamp_ = 0;
  int32_t nextAccount_ = 1;
  std::vector<Entry> entries_;
};

#endif
