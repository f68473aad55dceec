// The account table's entries: a small table of places in memory, the entries in a
// temporary file.
#include "storage/AccountEntries.h"

#include <cstring>

#include "base/NoCase.h"
#include "kxwhost/Formats.h"

namespace kx {

namespace {

using kxwhost::GetLE32;
using kxwhost::PutLE32;

constexpr size_t kFirstSlots = 1024;
// The table grows when more than seven eighths of its slots would be used.
constexpr size_t kLoadNumerator = 7;
constexpr size_t kLoadDenominator = 8;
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

uint8_t TagOf(uint32_t hash) { return static_cast<uint8_t>(hash >> 24); }

}  // namespace

AccountEntries::AccountEntries() : places_(kFirstSlots, 0), tags_(kFirstSlots, 0), file_(std::tmpfile()) {}

AccountEntries::~AccountEntries() {
  if (file_ != nullptr) std::fclose(file_);
}

bool AccountEntries::ReadNext(Entry* entry) const {
  unsigned char header[kHeaderSize];
  if (std::fread(header, 1, kHeaderSize, file_) != kHeaderSize) return false;
  entry->account = GetLE32(header, kAccountOffset);
  entry->stamp = GetLE32(header, kStampOffset);
  const size_t length = static_cast<uint32_t>(GetLE32(header, kLengthOffset));
  entry->folded.resize(length);
  return length == 0 || std::fread(entry->folded.data(), 1, length, file_) == length;
}

bool AccountEntries::ReadAt(uint32_t place, Entry* entry) const {
  if (file_ != nullptr) {
    atEnd_ = false;
    return std::fseek(file_, static_cast<long>(place), SEEK_SET) == 0 && ReadNext(entry);
  }
  if (place + kHeaderSize > memory_.size()) return false;
  unsigned char header[kHeaderSize];
  std::memcpy(header, memory_.data() + place, kHeaderSize);
  entry->account = GetLE32(header, kAccountOffset);
  entry->stamp = GetLE32(header, kStampOffset);
  const size_t length = static_cast<uint32_t>(GetLE32(header, kLengthOffset));
  entry->folded.resize(length);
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

size_t AccountEntries::SlotOf(const std::string& folded, uint32_t hash, bool* found) const {
  const size_t mask = places_.size() - 1;
  const uint8_t tag = TagOf(hash);
  Entry entry;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    if (places_[slot] == 0) {
      *found = false;
      return slot;
    }
    if (tags_[slot] == tag && ReadAt(places_[slot] - 1, &entry) && entry.folded == folded) {
      *found = true;
      return slot;
    }
  }
}

void AccountEntries::Grow() {
  // The slots are made again from the stored entries: the old table goes first, so that
  // the two are never held at once.
  const size_t slots = places_.size() * 2;
  std::vector<uint32_t>().swap(places_);
  std::vector<uint8_t>().swap(tags_);
  std::vector<uint32_t> places(slots, 0);
  std::vector<uint8_t> tags(slots, 0);
  const size_t mask = places.size() - 1;
  // Every stored entry has a slot: they are read in one pass, in the order stored (an
  // entry that cannot be read back is not found any more).
  Entry entry;
  for (uint64_t place = 0; place < size_; place += kHeaderSize + entry.folded.size()) {
    const bool sequential = file_ != nullptr && place != 0;
    if (!(sequential ? ReadNext(&entry) : ReadAt(static_cast<uint32_t>(place), &entry))) break;
    const uint32_t hash = HashOf(entry.folded);
    size_t slot = hash & mask;
    while (places[slot] != 0) slot = (slot + 1) & mask;
    places[slot] = static_cast<uint32_t>(place) + 1;
    tags[slot] = TagOf(hash);
  }
  places_.swap(places);
  tags_.swap(tags);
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

void AccountEntries::Add(const char* text, int32_t account, int32_t stamp) {
  const std::string folded = Folded(text);
  const uint32_t hash = HashOf(folded);
  bool found = false;
  size_t slot = SlotOf(folded, hash, &found);
  if (found) return;  // the first entry of the text stays
  if ((used_ + 1) * kLoadDenominator > places_.size() * kLoadNumerator) {
    Grow();
    slot = SlotOf(folded, hash, &found);
  }
  uint32_t place = 0;
  // When the temporary file fails (a full disk), the entries move to memory.
  if (!Write(folded, account, stamp, &place) && !(MoveToMemory() && Write(folded, account, stamp, &place)))
    return;  // the entry cannot be kept anywhere: it is not found later
  places_[slot] = place + 1;
  tags_[slot] = TagOf(hash);
  ++used_;
}

bool AccountEntries::Find(const char* text, int32_t* account, int32_t* stamp) const {
  const std::string folded = Folded(text);
  bool found = false;
  const size_t slot = SlotOf(folded, HashOf(folded), &found);
  Entry entry;
  if (!found || !ReadAt(places_[slot] - 1, &entry)) {
    *account = 0;
    *stamp = 0;
    return false;
  }
  *account = entry.account;
  *stamp = entry.stamp;
  return true;
}

}  // namespace kx
