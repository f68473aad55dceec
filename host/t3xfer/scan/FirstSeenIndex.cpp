// The payload of a text: its block (int32, little-endian), then the value's bytes.
#include "scan/FirstSeenIndex.h"

#include "files/TemporaryFolder.h"
#include "kxwhost/Formats.h"

namespace t3xfer {
namespace {

// Width of the block number at the front of a payload; the value starts at this offset.
constexpr size_t kBlockSize = 4;

}  // namespace

FirstSeenIndex::FirstSeenIndex() : index_(kx::DiskIndex::kRecentSlots, NotedTemporaryFiles()) {}

int FirstSeenIndex::Find(std::string_view text, std::string* value) const {
  std::string payload;
  // A payload too short for the block number counts as not found, so the four-byte read below
  // stays inside the string.
  if (!index_.Find(text, &payload) || payload.size() < kBlockSize) return 0;
  if (value != nullptr) value->assign(payload, kBlockSize);
  return kxwhost::GetLE32(reinterpret_cast<const unsigned char*>(payload.data()));
}

void FirstSeenIndex::Add(std::string_view text, int block, std::string_view value) {
  std::string payload(kBlockSize, '\0');
  // Block 258 with the value "ab" is stored as 02 01 00 00 61 62.
  kxwhost::PutLE32(reinterpret_cast<unsigned char*>(payload.data()), 0, block);
  payload.append(value);
  index_.Add(text, payload);
}

}  // namespace t3xfer
