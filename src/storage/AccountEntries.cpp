// The account table's entries: the entries and the sorted keys in temporary files, a
// small table of the newest keys and the first hash of every page of keys in memory.
#include "storage/AccountEntries.h"

#include <algorithm>
#include <cstring>

#include "base/NoCase.h"
#include "kxwhost/Formats.h"

namespace kx {

namespace {

using kxwhost::GetLE32;
using kxwhost::PutLE32;

// The table of the newest keys has this many slots; it is merged into the sorted file
// when half of them are used.
constexpr size_t kRecentSlots = 8192;
constexpr size_t kPageKeys = 256;  // keys of the sorted file read at once
// One bit for each value of a hash's top 19 bits (64 KB): set for every hash of the
// sorted file, so that most texts not held are known without reading it.
constexpr int kFilterShift = 13;
constexpr size_t kFilterWords = (size_t{1} << (32 - kFilterShift)) / 64;
constexpr size_t kKeySize = 8;     // hash, place + 1 (uint32 each)
constexpr int kKeyHashOffset = 0;
constexpr int kKeyPlaceOffset = 4;
constexpr size_t kHeaderSize = 12;  // account, stamp, text length (int32 each)
constexpr int kAccountOffset = 0;
constexpr int kStampOffset = 4;
constexpr int kLengthOffset = 8;
// Places are 32-bit: the entries may take this many bytes.
constexpr uint64_t kMaxSize = 0x7FFFFFF0u;  // within a 32-bit file offset too

std::string Folded(const char* text) {
  std::string folded(text != nullptr ? text : "");
  for (char& c : folded) c = AsciiUpper(c);
  return folded;
}

// FNV-1a of the folded text.
uint32_t HashOf(const std::string& folded) {
  uint32_t hash = 2166136261u;
  for (char c : folded) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

void PutKey(unsigned char* bytes, uint32_t hash, uint32_t place) {
  PutLE32(bytes, kKeyHashOffset, static_cast<int32_t>(hash));
  PutLE32(bytes, kKeyPlaceOffset, static_cast<int32_t>(place));
}

size_t FilterBit(uint32_t hash) { return hash >> kFilterShift; }

uint32_t KeyHash(const unsigned char* bytes) { return static_cast<uint32_t>(GetLE32(bytes, kKeyHashOffset)); }
uint32_t KeyPlace(const unsigned char* bytes) { return static_cast<uint32_t>(GetLE32(bytes, kKeyPlaceOffset)); }

// Reads count keys from the file's position into bytes.
bool ReadKeys(std::FILE* file, size_t count, unsigned char* bytes /* OUT */) {
  return std::fread(bytes, kKeySize, count, file) == count;
}

}  // namespace

AccountEntries::AccountEntries() : file_(std::tmpfile()), recent_(kRecentSlots) {}

AccountEntries::~AccountEntries() {
  if (file_ != nullptr) std::fclose(file_);
  if (sorted_ != nullptr) std::fclose(sorted_);
}

bool AccountEntries::ReadAt(uint32_t place, Entry* entry) const {
  unsigned char header[kHeaderSize];
  if (file_ != nullptr) {
    atEnd_ = false;
    if (std::fseek(file_, static_cast<long>(place), SEEK_SET) != 0 ||
        std::fread(header, 1, kHeaderSize, file_) != kHeaderSize)
      return false;
  } else {
    if (place + kHeaderSize > memory_.size()) return false;
    std::memcpy(header, memory_.data() + place, kHeaderSize);
  }
  entry->account = GetLE32(header, kAccountOffset);
  entry->stamp = GetLE32(header, kStampOffset);
  const size_t length = static_cast<uint32_t>(GetLE32(header, kLengthOffset));
  entry->folded.resize(length);
  if (length == 0) return true;
  if (file_ != nullptr) return std::fread(entry->folded.data(), 1, length, file_) == length;
  if (place + kHeaderSize + length > memory_.size()) return false;
  std::memcpy(entry->folded.data(), memory_.data() + place + kHeaderSize, length);
  return true;
}

bool AccountEntries::Write(const std::string& folded, int32_t account, int32_t stamp, uint32_t* place) {
  if (size_ + kHeaderSize + folded.size() > kMaxSize) return false;
  unsigned char header[kHeaderSize];
  PutLE32(header, kAccountOffset, account);
  PutLE32(header, kStampOffset, stamp);
  PutLE32(header, kLengthOffset, static_cast<int32_t>(folded.size()));
  *place = static_cast<uint32_t>(size_);
  if (file_ != nullptr) {
    // Appends stay buffered while no entry is read in between.
    if (!atEnd_ && std::fseek(file_, static_cast<long>(size_), SEEK_SET) != 0) return false;
    atEnd_ = true;
    if (std::fwrite(header, 1, kHeaderSize, file_) != kHeaderSize ||
        std::fwrite(folded.data(), 1, folded.size(), file_) != folded.size()) {
      atEnd_ = false;
      return false;
    }
  } else {
    memory_.append(reinterpret_cast<const char*>(header), kHeaderSize);
    memory_.append(folded);
  }
  size_ += kHeaderSize + folded.size();
  return true;
}

bool AccountEntries::MoveToMemory() {
  if (file_ == nullptr) return false;
  std::string kept(static_cast<size_t>(size_), '\0');
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fread(kept.data(), 1, kept.size(), file_) != kept.size())
    return false;
  std::fclose(file_);
  file_ = nullptr;
  memory_ = std::move(kept);
  return true;
}

bool AccountEntries::Matches(uint32_t place, const std::string& folded, Entry* entry) const {
  return ReadAt(place, entry) && entry->folded == folded;
}

bool AccountEntries::SearchRecent(const std::string& folded, uint32_t hash, Entry* entry) const {
  const size_t mask = recent_.size() - 1;
  for (size_t slot = hash & mask; recent_[slot].place != 0; slot = (slot + 1) & mask) {
    if (recent_[slot].hash == hash && Matches(recent_[slot].place - 1, folded, entry)) return true;
  }
  return false;
}

bool AccountEntries::SearchSorted(const std::string& folded, uint32_t hash, Entry* entry) const {
  if (sortedCount_ == 0) return false;
  const size_t bit = FilterBit(hash);
  if ((filter_[bit / 64] >> (bit % 64) & 1u) == 0) return false;
  // Keys of this hash begin on the last page whose first hash is below it, or on the
  // first page that begins with it.
  size_t page = static_cast<size_t>(std::lower_bound(fences_.begin(), fences_.end(), hash) - fences_.begin());
  if (page > 0) --page;
  unsigned char keys[kPageKeys * kKeySize];
  for (; page < fences_.size() && fences_[page] <= hash; ++page) {
    const uint64_t first = static_cast<uint64_t>(page) * kPageKeys;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(kPageKeys, sortedCount_ - first));
    if (std::fseek(sorted_, static_cast<long>(first * kKeySize), SEEK_SET) != 0 || !ReadKeys(sorted_, count, keys))
      return false;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t keyHash = KeyHash(keys + i * kKeySize);
      if (keyHash > hash) return false;
      if (keyHash == hash && Matches(KeyPlace(keys + i * kKeySize) - 1, folded, entry)) return true;
    }
  }
  return false;
}

bool AccountEntries::Search(const std::string& folded, uint32_t hash, Entry* entry) const {
  return SearchRecent(folded, hash, entry) || SearchSorted(folded, hash, entry);
}

void AccountEntries::InsertRecent(const Key& key) {
  const size_t mask = recent_.size() - 1;
  size_t slot = key.hash & mask;
  while (recent_[slot].place != 0) slot = (slot + 1) & mask;
  recent_[slot] = key;
  ++recentUsed_;
}

void AccountEntries::GrowRecent() {
  std::vector<Key> keys;
  keys.reserve(recentUsed_);
  for (const Key& key : recent_)
    if (key.place != 0) keys.push_back(key);
  const size_t slots = recent_.size() * 2;
  std::vector<Key>().swap(recent_);
  recent_.assign(slots, Key{});
  recentUsed_ = 0;
  for (const Key& key : keys) InsertRecent(key);
}

void AccountEntries::MergeRecent() {
  // The keys in memory, sorted, at the front of their table; the rest of it free.
  size_t count = 0;
  for (const Key& key : recent_)
    if (key.place != 0) recent_[count++] = key;
  std::fill(recent_.begin() + static_cast<std::ptrdiff_t>(count), recent_.end(), Key{});
  const auto before = [](const Key& a, const Key& b) { return a.hash != b.hash ? a.hash < b.hash : a.place < b.place; };
  std::sort(recent_.begin(), recent_.begin() + static_cast<std::ptrdiff_t>(count), before);

  // One pass over the sorted file and the sorted keys, into a new sorted file.
  std::FILE* merged = std::tmpfile();
  bool ok = merged != nullptr && (sorted_ == nullptr || std::fseek(sorted_, 0, SEEK_SET) == 0);
  std::vector<uint32_t> fences;
  fences.reserve(static_cast<size_t>((sortedCount_ + count) / kPageKeys + 1));
  unsigned char in[kPageKeys * kKeySize];
  unsigned char out[kPageKeys * kKeySize];
  size_t inCount = 0;
  size_t inNext = 0;
  uint64_t read = 0;
  size_t outCount = 0;
  uint64_t written = 0;
  const auto nextOld = [&](Key* key) {
    if (inNext == inCount) {
      if (read == sortedCount_) return false;
      inCount = static_cast<size_t>(std::min<uint64_t>(kPageKeys, sortedCount_ - read));
      inNext = 0;
      if (!ReadKeys(sorted_, inCount, in)) {
        ok = false;
        return false;
      }
      read += inCount;
    }
    key->hash = KeyHash(in + inNext * kKeySize);
    key->place = KeyPlace(in + inNext * kKeySize);
    ++inNext;
    return true;
  };
  const auto put = [&](const Key& key) {
    if (written % kPageKeys == 0) fences.push_back(key.hash);
    PutKey(out + outCount * kKeySize, key.hash, key.place);
    ++written;
    if (++outCount == kPageKeys) {
      ok = ok && std::fwrite(out, kKeySize, outCount, merged) == outCount;
      outCount = 0;
    }
  };
  Key old;
  bool haveOld = ok && nextOld(&old);
  for (size_t next = 0; ok && (haveOld || next < count);) {
    if (haveOld && (next == count || before(old, recent_[next]))) {
      put(old);
      haveOld = nextOld(&old);
    } else {
      put(recent_[next++]);
    }
  }
  if (ok && outCount > 0) ok = std::fwrite(out, kKeySize, outCount, merged) == outCount;
  if (ok) ok = std::fflush(merged) == 0;

  if (!ok) {
    // The sorted file stays as it was; the keys stay in memory from now on.
    if (merged != nullptr) std::fclose(merged);
    merging_ = false;
    GrowRecent();
    return;
  }
  if (filter_.empty()) filter_.assign(kFilterWords, 0);
  for (size_t i = 0; i < count; ++i) {
    const size_t bit = FilterBit(recent_[i].hash);
    filter_[bit / 64] |= uint64_t{1} << (bit % 64);
  }
  if (sorted_ != nullptr) std::fclose(sorted_);
  sorted_ = merged;
  sortedCount_ = written;
  fences_.swap(fences);
  std::fill(recent_.begin(), recent_.end(), Key{});
  recentUsed_ = 0;
}

void AccountEntries::Add(const char* text, int32_t account, int32_t stamp) {
  const std::string folded = Folded(text);
  const uint32_t hash = HashOf(folded);
  const bool knownMissing = lastMissValid_ && lastMiss_ == folded;
  lastMissValid_ = false;
  Entry entry;
  if (!knownMissing && Search(folded, hash, &entry)) return;  // the first entry of the text stays
  uint32_t place = 0;
  // When the temporary file fails (a full disk), the entries move to memory.
  if (!Write(folded, account, stamp, &place) && !(MoveToMemory() && Write(folded, account, stamp, &place)))
    return;  // the entry cannot be kept anywhere: it is not found later
  InsertRecent(Key{hash, place + 1});
  if (recentUsed_ * 2 >= recent_.size()) {
    if (merging_)
      MergeRecent();
    else
      GrowRecent();
  }
}

bool AccountEntries::Find(const char* text, int32_t* account, int32_t* stamp) const {
  const std::string folded = Folded(text);
  Entry entry;
  if (!Search(folded, HashOf(folded), &entry)) {
    *account = 0;
    *stamp = 0;
    lastMiss_ = folded;
    lastMissValid_ = true;
    return false;
  }
  *account = entry.account;
  *stamp = entry.stamp;
  return true;
}

}  // namespace kx
