// The index: the records and the sorted keys in temporary files, a small table of the
// newest keys, the filter and the first hash of every page of keys in memory.
#include "base/DiskIndex.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kxwhost/Formats.h"

namespace kx {

namespace {

using kxwhost::GetLEU32;
using kxwhost::PutLEU32;

constexpr size_t kPageKeys = 256;  // keys of a run read at once
constexpr size_t kKeySize = 8;     // hash, place + 1 (uint32 each)
constexpr int kKeyHashOffset = 0;
constexpr int kKeyPlaceOffset = 4;
// The filter: four bits for each key, at least 16 bits for every key held (about 1 key
// in 400 not held passing).
constexpr int kFilterProbes = 4;
constexpr uint64_t kFilterBitsPerKey = 16;
// The newest records are kept in memory and written to the file this many bytes or more
// at a time.
constexpr size_t kRecordsBuffer = 4096;
constexpr size_t kHeaderSize = 8;  // key length, payload length (uint32 each)
constexpr int kKeyLengthOffset = 0;
constexpr int kPayloadLengthOffset = 4;
constexpr size_t kShortRecord = 56;  // bytes of key and payload read with the header

void PutKey(unsigned char* bytes, uint32_t hash, uint32_t place) {
  PutLEU32(bytes, kKeyHashOffset, hash);
  PutLEU32(bytes, kKeyPlaceOffset, place);
}

uint32_t HashAt(const unsigned char* bytes) { return GetLEU32(bytes, kKeyHashOffset); }
uint32_t PlaceAt(const unsigned char* bytes) { return GetLEU32(bytes, kKeyPlaceOffset); }

// Reads count keys from the file's position into bytes.
bool ReadKeys(std::FILE* file, size_t count, unsigned char* bytes /* OUT */) {
  return std::fread(bytes, kKeySize, count, file) == count;
}

}  // namespace

uint64_t DiskIndex::DefaultHash(std::string_view key) {
  // FNV-1a, then every bit spread over the bits the filter and the runs take.
  uint64_t h = 14695981039346656037ull;
  for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

bool DiskIndex::Before(const Key& a, const Key& b) {
  return a.hash != b.hash ? a.hash < b.hash : a.place < b.place;
}

// Reads a run's keys in order, a page at a time.
class DiskIndex::RunReader {
 public:
  RunReader(std::FILE* file, uint64_t count)
      : file_(file), left_(count), page_(kPageKeys * kKeySize) {}
  // From the run's first key on; false when it cannot be read.
  bool Start() { return std::fseek(file_, 0, SEEK_SET) == 0 && Load(); }
  bool Done() const { return next_ == inPage_; }
  const Key& Current() const { return current_; }
  // To the next key; false when it cannot be read.
  bool Advance() {
    if (++next_ < inPage_) {
      Decode();
      return true;
    }
    return Load();
  }

 private:
  bool Load() {
    inPage_ = static_cast<size_t>(std::min<uint64_t>(kPageKeys, left_));
    next_ = 0;
    if (inPage_ == 0) return true;
    left_ -= inPage_;
    if (!ReadKeys(file_, inPage_, page_.data())) {
      inPage_ = 0;
      return false;
    }
    Decode();
    return true;
  }
  void Decode() {
    current_.hash = HashAt(page_.data() + next_ * kKeySize);
    current_.place = PlaceAt(page_.data() + next_ * kKeySize);
  }

  std::FILE* file_;
  uint64_t left_;  // keys not read yet
  std::vector<unsigned char> page_;
  size_t inPage_ = 0;
  size_t next_ = 0;
  Key current_;
};

DiskIndex::DiskIndex(size_t recentSlots, TemporaryFiles files, Hash hash)
    : hash_(hash != nullptr ? hash : DefaultHash),
      files_(files),
      filter_(kMinFilterBits / 64, 0),
      recent_(std::max<size_t>(recentSlots, 2)) {
  file_ = NewFile();
  memory_.reserve(kRecordsBuffer + 64);
}

DiskIndex::~DiskIndex() {
  if (file_ != nullptr) std::fclose(file_);
}

void DiskIndex::Failed() const {
  if (files_.failed != nullptr) files_.failed(errno);
}

std::FILE* DiskIndex::NewFile() const {
  if (!kTemporaryFiles || files_.make == nullptr) return nullptr;
  errno = 0;
  std::FILE* file = files_.make();
  if (file == nullptr) Failed();
  return file;
}

namespace {

// The filter's bits of a key: from its index key's hash alone, so that a larger filter can
// be set again from the keys in the runs. The hash is spread over 64 bits first; the low
// half gives the first bit and the high half the step between bits.
template <class Each>
void ForFilterBits(uint32_t keyHash, size_t bits, Each each) {
  uint64_t h = keyHash * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  const uint64_t step = (h >> 32) | 1;
  for (int i = 0; i < kFilterProbes; ++i)
    each(static_cast<size_t>(h + static_cast<uint64_t>(i) * step) & (bits - 1));
}

}  // namespace

bool DiskIndex::MayHold(uint32_t keyHash) const {
  bool held = true;
  ForFilterBits(keyHash, FilterBits(), [&](size_t bit) {
    held = held && (filter_[bit / 64] >> (bit % 64) & 1u) != 0;
  });
  return held;
}

void DiskIndex::Remember(uint32_t keyHash) {
  ForFilterBits(
      keyHash, FilterBits(), [&](size_t bit) { filter_[bit / 64] |= uint64_t{1} << (bit % 64); });
}

void DiskIndex::GrowFilter() {
  if (!filterGrows_ || FilterBits() >= kMaxFilterBits || keys_ * kFilterBitsPerKey <= FilterBits())
    return;
  // The smaller filter goes first, so that memory never holds both.
  const size_t words = filter_.size() * 2;
  std::vector<uint64_t>().swap(filter_);
  filter_.assign(words, 0);
  bool ok = true;
  for (const Key& key : recent_)
    if (key.place != 0) Remember(key.hash);
  for (const Run& run : runs_) {
    RunReader reader(run.file.get(), run.count);
    ok = ok && reader.Start();
    for (; ok && !reader.Done(); ok = reader.Advance()) Remember(reader.Current().hash);
    if (!ok) break;
  }
  if (!ok) {
    // A run that cannot be read: the filter passes every key from now on (each lookup
    // searches), so that no key held is passed over; it no longer grows.
    Failed();
    std::fill(filter_.begin(), filter_.end(), ~uint64_t{0});
    filterGrows_ = false;
  }
}

bool DiskIndex::ReadAt(uint64_t at, size_t size, char* bytes) const {
  if (at >= onFile_) {
    const uint64_t from = at - onFile_;
    if (from + size > memory_.size()) return false;
    std::memcpy(bytes, memory_.data() + from, size);
    return true;
  }
  return std::fseek(file_, static_cast<long>(at), SEEK_SET) == 0 &&
         std::fread(bytes, 1, size, file_) == size;
}

bool DiskIndex::Matches(uint32_t place, std::string_view key, std::string* payload) const {
  // A record on file is read with its header in one read when it is short (the read may
  // end at the end of the file).
  unsigned char bytes[kHeaderSize + kShortRecord];
  size_t got = 0;
  if (place >= onFile_) {
    got = static_cast<size_t>(std::min<uint64_t>(sizeof bytes, size_ - place));
    if (!ReadAt(place, got, reinterpret_cast<char*>(bytes))) return false;
  } else {
    if (std::fseek(file_, static_cast<long>(place), SEEK_SET) != 0) return false;
    got = std::fread(bytes, 1, sizeof bytes, file_);
  }
  if (got < kHeaderSize) return false;
  const size_t keyLength = GetLEU32(bytes, kKeyLengthOffset);
  const size_t payloadLength = GetLEU32(bytes, kPayloadLengthOffset);
  if (keyLength != key.size()) return false;
  const size_t had = got - kHeaderSize;  // bytes of key and payload read with the header
  const char* const inBytes = reinterpret_cast<const char*>(bytes) + kHeaderSize;
  if (keyLength <= had) {
    if (std::memcmp(inBytes, key.data(), keyLength) != 0) return false;
  } else {
    std::string stored(keyLength, '\0');
    if (!ReadAt(place + kHeaderSize, keyLength, stored.data()) || stored != key) return false;
  }
  payload->resize(payloadLength);
  if (keyLength + payloadLength <= had) {
    std::memcpy(payload->data(), inBytes + keyLength, payloadLength);
    return true;
  }
  return ReadAt(place + kHeaderSize + keyLength, payloadLength, payload->data());
}

bool DiskIndex::Write(std::string_view key, std::string_view payload, uint32_t* place) {
  const uint64_t size = kHeaderSize + key.size() + payload.size();
  if (size_ + size > kMaxBytes) return false;
  unsigned char header[kHeaderSize];
  PutLEU32(header, kKeyLengthOffset, static_cast<uint32_t>(key.size()));
  PutLEU32(header, kPayloadLengthOffset, static_cast<uint32_t>(payload.size()));
  *place = static_cast<uint32_t>(size_);
  memory_.append(reinterpret_cast<const char*>(header), kHeaderSize);
  memory_.append(key);
  memory_.append(payload);
  size_ += size;
  if (file_ != nullptr && writing_ && memory_.size() >= kRecordsBuffer) {
    // The file takes whole records only, flushed, and only what it took leaves memory
    // (none waits in the stream's buffer, where a failing write could lose it); when it
    // fails (a full disk), the records from then on stay in memory.
    errno = 0;
    if (std::fseek(file_, static_cast<long>(onFile_), SEEK_SET) == 0 &&
        std::fwrite(memory_.data(), 1, memory_.size(), file_) == memory_.size() &&
        std::fflush(file_) == 0) {
      onFile_ = size_;
      memory_.clear();
    } else {
      writing_ = false;
      Failed();
    }
  }
  return true;
}

bool DiskIndex::SearchRecent(std::string_view key, uint32_t hash, std::string* payload) const {
  const size_t mask = recent_.size() - 1;
  for (size_t slot = hash & mask; recent_[slot].place != 0; slot = (slot + 1) & mask) {
    if (recent_[slot].hash == hash && Matches(recent_[slot].place - 1, key, payload)) return true;
  }
  return false;
}

bool DiskIndex::SearchRun(const Run& run, std::string_view key, uint32_t hash,
                          std::string* payload) const {
  // Keys of this hash begin on the last page whose first hash is below it, or on the
  // first page that begins with it.
  size_t page = static_cast<size_t>(std::lower_bound(run.fences.begin(), run.fences.end(), hash) -
                                    run.fences.begin());
  if (page > 0) --page;
  unsigned char keys[kPageKeys * kKeySize];
  for (; page < run.fences.size() && run.fences[page] <= hash; ++page) {
    const uint64_t first = static_cast<uint64_t>(page) * kPageKeys;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(kPageKeys, run.count - first));
    if (std::fseek(run.file.get(), static_cast<long>(first * kKeySize), SEEK_SET) != 0 ||
        !ReadKeys(run.file.get(), count, keys))
      return false;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t keyHash = HashAt(keys + i * kKeySize);
      if (keyHash > hash) return false;
      if (keyHash == hash && Matches(PlaceAt(keys + i * kKeySize) - 1, key, payload)) return true;
    }
  }
  return false;
}

bool DiskIndex::Search(std::string_view key, uint32_t keyHash, std::string* payload) const {
  if (!MayHold(keyHash)) return false;
  if (SearchRecent(key, keyHash, payload)) return true;
  // A key is held once in all (an equal key is never added again): any run may hold it.
  for (const Run& run : runs_)
    if (SearchRun(run, key, keyHash, payload)) return true;
  return false;
}

void DiskIndex::InsertRecent(const Key& key) {
  const size_t mask = recent_.size() - 1;
  size_t slot = key.hash & mask;
  while (recent_[slot].place != 0) slot = (slot + 1) & mask;
  recent_[slot] = key;
  ++recentUsed_;
}

void DiskIndex::GrowRecent() {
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

void DiskIndex::MergeRecent() {
  // The keys in memory, sorted, at the front of their table; the rest of it free.
  size_t count = 0;
  for (const Key& key : recent_)
    if (key.place != 0) recent_[count++] = key;
  std::fill(recent_.begin() + static_cast<std::ptrdiff_t>(count), recent_.end(), Key{});
  std::sort(recent_.begin(), recent_.begin() + static_cast<std::ptrdiff_t>(count), Before);

  // A binary counter: the new run takes in every newest run that holds no more keys than
  // it has so far, all in one pass.
  uint64_t total = count;
  size_t firstTaken = runs_.size();
  while (firstTaken > 0 && runs_[firstTaken - 1].count <= total) total += runs_[--firstTaken].count;

  Run merged;
  merged.file.reset(NewFile());
  bool ok = merged.file != nullptr && std::setvbuf(merged.file.get(), nullptr, _IONBF, 0) == 0;
  merged.fences.reserve(static_cast<size_t>(total / kPageKeys + 1));
  std::vector<RunReader> readers;
  readers.reserve(runs_.size() - firstTaken);
  for (size_t i = firstTaken; ok && i < runs_.size(); ++i) {
    readers.emplace_back(runs_[i].file.get(), runs_[i].count);
    ok = readers.back().Start();
  }
  unsigned char out[kPageKeys * kKeySize];
  size_t outCount = 0;
  errno = 0;
  const auto put = [&](const Key& key) {
    if (merged.count % kPageKeys == 0) merged.fences.push_back(key.hash);
    PutKey(out + outCount * kKeySize, key.hash, key.place);
    ++merged.count;
    if (++outCount == kPageKeys) {
      ok = std::fwrite(out, kKeySize, outCount, merged.file.get()) == outCount;
      outCount = 0;
    }
  };
  for (size_t next = 0; ok;) {
    // The least key of the runs' next keys and the next key in memory (few runs: a scan).
    RunReader* least = nullptr;
    for (RunReader& reader : readers)
      if (!reader.Done() && (least == nullptr || Before(reader.Current(), least->Current())))
        least = &reader;
    if (next < count && (least == nullptr || Before(recent_[next], least->Current()))) {
      put(recent_[next++]);
    } else if (least != nullptr) {
      put(least->Current());
      ok = ok && least->Advance();
    } else {
      break;
    }
  }
  if (ok && outCount > 0) ok = std::fwrite(out, kKeySize, outCount, merged.file.get()) == outCount;
  if (ok) ok = std::fflush(merged.file.get()) == 0 && merged.count == total;

  if (!ok) {
    // The runs stay as they were; the keys stay in memory from now on. A file that could
    // not be made was told already.
    if (merged.file != nullptr) Failed();
    merging_ = false;
    GrowRecent();
    return;
  }
  readers.clear();
  runs_.resize(firstTaken);
  runs_.push_back(std::move(merged));
  std::fill(recent_.begin(), recent_.end(), Key{});
  recentUsed_ = 0;
}

bool DiskIndex::Add(std::string_view key, std::string_view payload) {
  const bool knownMissing = lastMissValid_ && lastMiss_ == key;
  const uint32_t keyHash = knownMissing ? lastMissKeyHash_ : KeyHash(hash_(key));
  lastMissValid_ = false;
  std::string held;
  if (!knownMissing && Search(key, keyHash, &held)) return false;  // the first payload stays
  uint32_t place = 0;
  if (!Write(key, payload, &place)) return false;  // no room for the record: not found later
  Remember(keyHash);
  InsertRecent(Key{keyHash, place + 1});
  ++keys_;
  if (recentUsed_ * 2 >= recent_.size()) {
    if (merging_ && kTemporaryFiles)
      MergeRecent();
    else
      GrowRecent();
  }
  GrowFilter();
  return true;
}

bool DiskIndex::Find(std::string_view key, std::string* payload) const {
  const uint32_t keyHash = KeyHash(hash_(key));
  if (!Search(key, keyHash, payload)) {
    payload->clear();
    lastMiss_.assign(key);
    lastMissKeyHash_ = keyHash;
    lastMissValid_ = true;
    return false;
  }
  return true;
}

}  // namespace kx
