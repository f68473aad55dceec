// The fixed client record: the 150 bytes at the start of a client's permanent record,
// in front of its client image. The storing step resets it for every client and stores
// it; the identification schedule writes the client's name, month and day and code into
// it. Words are little-endian at the named offsets.
//
// REQUIRES: the bytes a FixedRecord writes (FIXED_RECORD_SIZE of them) outlive it.
#ifndef KX_MODEL_FIXEDRECORD_H
#define KX_MODEL_FIXEDRECORD_H

#include <cstdint>

namespace kx {

constexpr int FIXED_RECORD_SIZE = 150;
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

  unsigned char* Bytes() const { return bytes_; }

 private:
  unsigned char* bytes_;
};

}  // namespace kx

#endif
