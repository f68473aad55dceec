#include "log/SeenClients.h"

#include <functional>

namespace t3xfer {
namespace {

// The filter is a list of bit sets, the first of kSeenBits
// bits, each next one twice as large, taken once the one before holds a client for every
// kSeenBitsPerClient of its bits; three bits are set for each client. A full set lets
// one block in two hundred through needlessly, so a block that is no repeat asks the log
// for nothing about 99 times in 100 after 100,000 clients and 39 in 40 after 1,000,000
// (a single set of 128 KB let three blocks in four through there); the filter takes
// about 2 bytes a client.
constexpr size_t kSeenBits = size_t{1} << 20;
constexpr size_t kSeenBitsPerClient = 16;

}  // namespace

SeenClients::Hash SeenClients::HashOf(const std::string& sourceAccount, int year) {
  const uint64_t hash =
      static_cast<uint64_t>(std::hash<std::string>{}(sourceAccount)) ^
      (static_cast<uint64_t>(static_cast<uint32_t>(year)) * 0x9E3779B97F4A7C15ULL);
  const uint64_t first = (hash ^ (hash >> 29)) * 0xBF58476D1CE4E5B9ULL;
  const uint64_t second = (first ^ (first >> 32)) * 0x94D049BB133111EBULL;
  return {first ^ (first >> 31), second ^ (second >> 29), (second ^ first) >> 17};
}

bool SeenClients::MayHold(const std::string& sourceAccount, int year) const {
  const Hash hash = HashOf(sourceAccount, year);
  for (const std::vector<bool>& bits : sets_) {
    const uint64_t mask = bits.size() - 1;
    auto bit = [&](uint64_t h) { return bits[static_cast<size_t>(h & mask)]; };
    if (bit(hash[0]) && bit(hash[1]) && bit(hash[2])) return true;
  }
  return false;
}

void SeenClients::Note(const std::string& sourceAccount, int year) {
  if (sets_.empty() || inLast_ >= sets_.back().size() / kSeenBitsPerClient) {
    sets_.emplace_back(sets_.empty() ? kSeenBits : 2 * sets_.back().size(), false);
    inLast_ = 0;
  }
  std::vector<bool>& bits = sets_.back();
  const uint64_t mask = bits.size() - 1;
  for (const uint64_t h : HashOf(sourceAccount, year)) bits[static_cast<size_t>(h & mask)] = true;
  ++inLast_;
}

}  // namespace t3xfer
