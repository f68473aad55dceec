// The account table's entries: the folded text as the key, the account and the stamp
// as the payload (8 bytes, little-endian).
#include "storage/AccountEntries.h"

#include <string>

#include "base/NoCase.h"
#include "kxwhost/Formats.h"

namespace kx {

namespace {

// Two int32 values: the account in bytes 0 to 3, the stamp in bytes 4 to 7.
constexpr size_t kPayloadSize = 8;
constexpr int kAccountOffset = 0;
constexpr int kStampOffset = 4;

// Add and Find must both build their keys here, or an entry could not be found again: "Src7" and
// "sRC7" both become "SRC7". A null text counts as the empty one.
std::string Folded(const char* text) {
  std::string folded(text != nullptr ? text : "");
  for (char& c : folded) c = AsciiUpper(c);
  return folded;
}

}  // namespace

AccountEntries::AccountEntries(size_t recentSlots) : index_(recentSlots) {}

void AccountEntries::Add(const char* text, int32_t account, int32_t stamp) {
  unsigned char payload[kPayloadSize];
  kxwhost::PutLE32(payload, kAccountOffset, account);
  kxwhost::PutLE32(payload, kStampOffset, stamp);
  index_.Add(Folded(text), std::string_view(reinterpret_cast<const char*>(payload), kPayloadSize));
}

bool AccountEntries::Find(const char* text, int32_t* account, int32_t* stamp) const {
  std::string payload;
  // The size is checked before the reads below, which touch bytes 0 to 7. On a miss both outputs
  // become 0, so no old value is left in them.
  if (!index_.Find(Folded(text), &payload) || payload.size() != kPayloadSize) {
    *account = 0;
    *stamp = 0;
    return false;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(payload.data());
  *account = kxwhost::GetLE32(bytes, kAccountOffset);
  *stamp = kxwhost::GetLE32(bytes, kStampOffset);
  return true;
}

}  // namespace kx
