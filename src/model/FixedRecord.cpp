// The fields of the fixed client record.
#include "model/FixedRecord.h"

#include <cstring>

#include "base/Numbers.h"
#include "base/Texts.h"
#include "kxwhost/Formats.h"

namespace kx {

namespace {

namespace FixedRec = kxwhost::FixedRec;
using kxwhost::PutLE16;
using kxwhost::PutLE32;

constexpr std::size_t kMonthOffset = 3;  // the month of a day-month-year text starts here

}  // namespace

void FixedRecord::Reset() {
  if (!bytes_) return;
  // The clearing comes first, since it would wipe the constants written below.
  std::memset(bytes_, 0, FixedRec::kSize);
  bytes_[FixedRec::kByte93] = 3;
  PutLE16(bytes_, FixedRec::kTag, kxwhost::kRecordTag);
  bytes_[FixedRec::kCode] = '1';
  bytes_[FixedRec::kByte108] = '1';
  PutLE32(bytes_, FixedRec::kZero112, 0);
  PutLE32(bytes_, FixedRec::kOne120, 1);
  PutLE32(bytes_, FixedRec::kMonthDay, 0);
  PutLE32(bytes_, FixedRec::kZero72, 0);
  bytes_[FixedRec::kByte132] = 0;
}

void FixedRecord::SetName(const char* text) {
  if (!bytes_) return;
  // The extra byte keeps the name terminated when the text fills the whole width, where strncpy
  // adds no NUL.
  char name[FixedRec::kNameWidth + 1] = {};
  std::strncpy(name, text ? text : "", FixedRec::kNameWidth);
  PadBlanks(name, FixedRec::kNameWidth);
  std::memcpy(bytes_ + FixedRec::kName, name, FixedRec::kNameWidth);
}

void FixedRecord::SetMonthDay(const char* text) {
  if (!bytes_) return;
  const char* date = text ? text : "";
  const std::size_t length = std::strlen(date);
  const int32_t day = WholeValue(date);
  // The length check keeps the read inside the text; with three characters or fewer the month is
  // 0. Day 15 and month 7 are stored as 7 * 100 + 15 = 715.
  const int32_t month = length > kMonthOffset ? WholeValue(date + kMonthOffset) : 0;
  // The product is formed in 64 bits, so a huge month is clamped instead of overflowing.
  PutLE32(bytes_, FixedRec::kMonthDay, SaturateToInt32(static_cast<int64_t>(month) * 100 + day));
}

void FixedRecord::SetCode(const char* text) {
  if (!bytes_) return;
  const char first = text ? text[0] : '\0';
  // A null or empty text has the first character NUL and therefore gives '1'.
  const bool second = first == '2' || first == 'F' || first == 'f' || first == 2;
  bytes_[FixedRec::kCode] = second ? '2' : '1';
}

void FixedRecord::SetStored(int32_t account, int32_t stamp, int32_t storedAt) {
  if (!bytes_) return;
  PutLE32(bytes_, FixedRec::kAccount, account);
  PutLE32(bytes_, FixedRec::kStamp, stamp);
  PutLE32(bytes_, FixedRec::kStoredAt, storedAt);
}

}  // namespace kx
