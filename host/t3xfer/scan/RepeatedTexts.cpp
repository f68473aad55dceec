// Four bits of each filter for a text, from a 64-bit hash of its bytes.
#include "scan/RepeatedTexts.h"

#include <bit>

#include "base/DiskIndex.h"

namespace t3xfer {
namespace {

constexpr int kProbes = 4;
constexpr size_t kAgainShare = 4;  // the filter of the texts noted again: a quarter

// Calls each(bit) for the text's bits of the filter; false as soon as each returns false.
template <class Each>
bool ForBits(std::string_view text, const std::vector<uint64_t>& filter, Each each) {
  const uint64_t h = kx::DiskIndex::DefaultHash(text);
  const uint64_t step = (h >> 32) | 1;
  const size_t mask = filter.size() * 64 - 1;
  for (int i = 0; i < kProbes; ++i)
    if (!each(static_cast<size_t>(h + static_cast<uint64_t>(i) * step) & mask)) return false;
  return true;
}

bool Has(const std::vector<uint64_t>& filter, size_t bit) {
  return (filter[bit / 64] >> (bit % 64) & 1u) != 0;
}

}  // namespace

RepeatedTexts::RepeatedTexts(size_t bits)
    : seen_(std::bit_ceil(bits < 256 ? size_t{256} : bits) / 64, 0),
      again_(seen_.size() / kAgainShare, 0) {}

size_t RepeatedTexts::BitsFor(uint64_t fileBytes) {
  const uint64_t wanted = fileBytes / 128;
  if (wanted <= kMinBits) return kMinBits;
  if (wanted >= kMaxBits) return kMaxBits;
  return std::bit_ceil(static_cast<size_t>(wanted));
}

void RepeatedTexts::Note(std::string_view text) {
  const bool held = ForBits(text, seen_, [&](size_t bit) { return Has(seen_, bit); });
  std::vector<uint64_t>& filter = held ? again_ : seen_;
  ForBits(text, filter, [&](size_t bit) {
    filter[bit / 64] |= uint64_t{1} << (bit % 64);
    return true;
  });
}

bool RepeatedTexts::MayRepeat(std::string_view text) const {
  return ForBits(text, again_, [&](size_t bit) { return Has(again_, bit); });
}

}  // namespace t3xfer
