// Four bits of each filter for a text, from a 64-bit hash of its bytes.
#include "scan/RepeatedTexts.h"

#include <bit>

#include "base/DiskIndex.h"

namespace t3xfer {
namespace {

constexpr int kProbes = 4;

// Calls each(bit) for the text's bits of a filter of `bits` bits; false as soon as
// each returns false.
template <class Each>
bool ForBits(std::string_view text, size_t bits, Each each) {
  const uint64_t h = kx::DiskIndex::DefaultHash(text);
  const uint64_t step = (h >> 32) | 1;
  for (int i = 0; i < kProbes; ++i)
    if (!each(static_cast<size_t>(h + static_cast<uint64_t>(i) * step) & (bits - 1))) return false;
  return true;
}

bool Has(const std::vector<uint64_t>& filter, size_t bit) {
  return (filter[bit / 64] >> (bit % 64) & 1u) != 0;
}

}  // namespace

RepeatedTexts::RepeatedTexts(size_t bits)
    : seen_(std::bit_ceil(bits < 64 ? size_t{64} : bits) / 64, 0), again_(seen_.size(), 0) {}

size_t RepeatedTexts::BitsFor(uint64_t fileBytes) {
  const uint64_t wanted = fileBytes / 64;
  if (wanted <= kMinBits) return kMinBits;
  if (wanted >= kMaxBits) return kMaxBits;
  return std::bit_ceil(static_cast<size_t>(wanted));
}

void RepeatedTexts::Note(std::string_view text) {
  const bool held = ForBits(text, Bits(), [&](size_t bit) { return Has(seen_, bit); });
  std::vector<uint64_t>& filter = held ? again_ : seen_;
  ForBits(text, Bits(), [&](size_t bit) {
    filter[bit / 64] |= uint64_t{1} << (bit % 64);
    return true;
  });
}

bool RepeatedTexts::MayRepeat(std::string_view text) const {
  return ForBits(text, Bits(), [&](size_t bit) { return Has(again_, bit); });
}

}  // namespace t3xfer
