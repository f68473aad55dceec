// The account table's entries: the entries and the sorted keys in temporary files, a
// small table of the newest keys and the first hash of every page of keys in memory.
#include "storage/AccountEntries.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>

#include "base/NoCase.h"
#include "kxwhost/Formats.h"

namespace kx {

namespace {

// The folder of temporary files: the one TMPDIR names when it is set, else /tmp, as for
// the host's own temporary files.
std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  if (path.back() != '/') path += '/';
  return path;
}

// A temporary file, made under a name of its own and removed from its folder at once, so
// that it goes when it is closed, also when the process is killed. None where the table
// keeps everything in memory, or when the folder takes no file.
std::FILE* TemporaryFile() {
  if (!AccountEntries::kUsesFiles) return nullptr;
  const std::string folder = TemporaryFolder();
  static std::atomic<unsigned long> made{0};
  unsigned long long seed =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    seed ^= static_cast<unsigned long long>(std::random_device{}()) << 16;
  } catch (...) {
    // The clock and the count alone make the name.
  }
  std::mt19937_64 names(seed + ++made);
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "kxw-%016llx", static_cast<unsigned long long>(names()));
    const std::string path = folder + name;
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "w+bx");  // never a file that exists
    if (file == nullptr) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    if (std::remove(path.c_str()) == 0) return file;
    std::fclose(file);
    std::remove(path.c_str());
    return nullptr;
  }
  return nullptr;
}

using kxwhost::GetLE32;
using kxwhost::GetLEU32;
using kxwhost::PutLE32;
using kxwhost::PutLEU32;

constexpr size_t kPageKeys = 256;  // keys of a run read at once
// One bit for each value of a hash's top 19 bits (64 KB): set for every hash of the
// runs, so that most texts not held are known without reading them.
constexpr int kFilterShift = 13;
constexpr size_t kFilterWords = (size_t{1} << (32 - kFilterShift)) / 64;
constexpr size_t kKeySize = 8;  // hash, place + 1 (uint32 each)
constexpr int kKeyHashOffset = 0;
constexpr int kKeyPlaceOffset = 4;
// The newest entries are kept in memory and written to the file this many bytes or more
// at a time.
constexpr size_t kEntriesBuffer = 4096;
constexpr size_t kHeaderSize = 12;  // account, stamp, text length (int32 each)
constexpr size_t kShortText = 52;   // read with the header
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
  PutLEU32(bytes, kKeyHashOffset, hash);
  PutLEU32(bytes, kKeyPlaceOffset, place);
}

size_t FilterBit(uint32_t hash) { return hash >> kFilterShift; }

uint32_t KeyHash(const unsigned char* bytes) { return GetLEU32(bytes, kKeyHashOffset); }
uint32_t KeyPlace(const unsigned char* bytes) { return GetLEU32(bytes, kKeyPlaceOffset); }

// Reads count keys from the file's position into bytes.
bool ReadKeys(std::FILE* file, size_t count, unsigned char* bytes /* OUT */) {
  return std::fread(bytes, kKeySize, count, file) == count;
}

}  // namespace

bool AccountEntries::Before(const Key& a, const Key& b) {
  return a.hash != b.hash ? a.hash < b.hash : a.place < b.place;
}

// Reads a run's keys in order, a page at a time.
class AccountEntries::RunReader {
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
    current_.hash = KeyHash(page_.data() + next_ * kKeySize);
    current_.place = KeyPlace(page_.data() + next_ * kKeySize);
  }

  std::FILE* file_;
  uint64_t left_;  // keys not read yet
  std::vector<unsigned char> page_;
  size_t inPage_ = 0;
  size_t next_ = 0;
  Key current_;
};

AccountEntries::AccountEntries(size_t recentSlots) : file_(TemporaryFile()), recent_(recentSlots) {
  memory_.reserve(kEntriesBuffer + 64);
}

AccountEntries::~AccountEntries() {
  if (file_ != nullptr) std::fclose(file_);
}

bool AccountEntries::ReadAt(uint32_t place, Entry* entry) const {
  // An entry on file is read with its header in one read when its text is short (the
  // read may end at the end of the file).
  unsigned char bytes[kHeaderSize + kShortText];
  size_t got = 0;
  const unsigned char* header = bytes;
  const bool onFile = place < onFile_;
  const size_t at = onFile ? 0 : static_cast<size_t>(place - onFile_);  // in memory_
  if (onFile) {
    if (std::fseek(file_, static_cast<long>(place), SEEK_SET) != 0) return false;
    got = std::fread(bytes, 1, sizeof bytes, file_);
    if (got < kHeaderSize) return false;
  } else {
    if (at + kHeaderSize > memory_.size()) return false;
    header = reinterpret_cast<const unsigned char*>(memory_.data()) + at;
  }
  entry->account = GetLE32(header, kAccountOffset);
  entry->stamp = GetLE32(header, kStampOffset);
  const size_t length = GetLEU32(header, kLengthOffset);
  entry->folded.resize(length);
  if (length == 0) return true;
  if (onFile) {
    const size_t had = std::min(length, got - kHeaderSize);
    std::memcpy(entry->folded.data(), bytes + kHeaderSize, had);
    return had == length ||
           std::fread(entry->folded.data() + had, 1, length - had, file_) == length - had;
  }
  if (at + kHeaderSize + length > memory_.size()) return false;
  std::memcpy(entry->folded.data(), memory_.data() + at + kHeaderSize, length);
  return true;
}

bool AccountEntries::Write(const std::string& folded, int32_t account, int32_t stamp,
                           uint32_t* place) {
  if (size_ + kHeaderSize + folded.size() > kMaxSize) return false;
  unsigned char header[kHeaderSize];
  PutLE32(header, kAccountOffset, account);
  PutLE32(header, kStampOffset, stamp);
  PutLEU32(header, kLengthOffset, static_cast<uint32_t>(folded.size()));
  *place = static_cast<uint32_t>(size_);
  memory_.append(reinterpret_cast<const char*>(header), kHeaderSize);
  memory_.append(folded);
  size_ += kHeaderSize + folded.size();
  if (file_ != nullptr && writing_ && memory_.size() >= kEntriesBuffer) {
    // The file takes whole entries only, flushed, and only what it took leaves memory
    // (none waits in the stream's buffer, where a failing write could lose it); when it
    // fails (a full disk), the entries from then on stay in memory.
    if (std::fseek(file_, static_cast<long>(onFile_), SEEK_SET) == 0 &&
        std::fwrite(memory_.data(), 1, memory_.size(), file_) == memory_.size() &&
        std::fflush(file_) == 0) {
      onFile_ = size_;
      memory_.clear();
    } else {
      writing_ = false;
    }
  }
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

bool AccountEntries::SearchRun(const Run& run, const std::string& folded, uint32_t hash,
                               Entry* entry) const {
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
      const uint32_t keyHash = KeyHash(keys + i * kKeySize);
      if (keyHash > hash) return false;
      if (keyHash == hash && Matches(KeyPlace(keys + i * kKeySize) - 1, folded, entry)) return true;
    }
  }
  return false;
}

bool AccountEntries::SearchRuns(const std::string& folded, uint32_t hash, Entry* entry) const {
  if (runs_.empty()) return false;
  const size_t bit = FilterBit(hash);
  if ((filter_[bit / 64] >> (bit % 64) & 1u) == 0) return false;
  // A text has one key in all (an equal text is never added again): any run may hold it.
  for (const Run& run : runs_)
    if (SearchRun(run, folded, hash, entry)) return true;
  return false;
}

bool AccountEntries::Search(const std::string& folded, uint32_t hash, Entry* entry) const {
  return SearchRecent(folded, hash, entry) || SearchRuns(folded, hash, entry);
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
  std::sort(recent_.begin(), recent_.begin() + static_cast<std::ptrdiff_t>(count), Before);

  // A binary counter: the new run takes in every newest run that holds no more keys than
  // it has so far, all in one pass.
  uint64_t total = count;
  size_t firstTaken = runs_.size();
  while (firstTaken > 0 && runs_[firstTaken - 1].count <= total) total += runs_[--firstTaken].count;

  Run merged;
  merged.file.reset(TemporaryFile());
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
    // The runs stay as they were; the keys stay in memory from now on.
    merging_ = false;
    GrowRecent();
    return;
  }
  if (filter_.empty()) filter_.assign(kFilterWords, 0);
  for (size_t i = 0; i < count; ++i) {
    const size_t bit = FilterBit(recent_[i].hash);
    filter_[bit / 64] |= uint64_t{1} << (bit % 64);
  }
  readers.clear();
  runs_.resize(firstTaken);
  runs_.push_back(std::move(merged));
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
  if (!Write(folded, account, stamp, &place))
    return;  // no room for the entry: it is not found later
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
