// The fixed client record: the 150 bytes at the start of a client's permanent record,
// in front of its client image. The storing step resets it for every client, completes it
// with the client's numbers and stores it; the identification schedule writes the
// client's name, month and day and code into it. Only Reset writes the constant bytes and
// words, the record tag among them. Its layout is the host's (kxwhost::FixedRec):
// little-endian words at named offsets.
//
// REQUIRES: the bytes a FixedRecord writes (kxwhost::FixedRec::kSize of them) outlive it.
#ifndef KX_MODEL_FIXEDRECORD_H
#define KX_MODEL_FIXEDRECORD_H

#include <cstdint>

#include "kxwhost/Formats.h"

namespace kx {

// Writes the fields of a fixed record in place. A FixedRecord without bytes writes nothing.
class FixedRecord {
 public:
  explicit FixedRecord(unsigned char* bytes) : bytes_(bytes) {}

  // Zeros, then the constant bytes and words of a fresh record.
  void Reset();
  // Bytes 8-67: the first 60 characters of text, blank-padded.
  void SetName(const char* text);
  // Int32 at 68: number from the fourth character on * 100 + number from the first.
  void SetMonthDay(const char* text);
  // Byte 107: '2' for a text beginning with '2', 'F', 'f' or the byte 2, else '1'.
  void SetCode(const char* text);
  // Int32s at 0, 76 and 116: the account number, the stamp and the time of storing.
  void SetStored(int32_t account, int32_t stamp, int32_t storedAt);

  unsigned char* Bytes() const { return bytes_; }

 private:
  unsigned char* bytes_;
};

}  // namespace kx

#endif
