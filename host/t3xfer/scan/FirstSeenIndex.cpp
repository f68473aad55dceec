#include "scan/FirstSeenIndex.h"

#include <unistd.h>

#include <algorithm>
#include <functional>

#include "kxwhost/Formats.h"

namespace t3xfer {
namespace {

constexpr size_t kFilterBits = size_t{1} << 20;  // 128 KB: about 1 text in 100 passes at 100,000
constexpr int kFilterProbes = 4;
constexpr size_t kBufferEntries = 1024;  // entries before they go to a run
constexpr size_t kPage = 128;            // entries read at a time, and between two
                                         // hashes of a run's sparse index
constexpr size_t kEntryBytes = 28;
constexpr size_t kTextBuffer = size_t{8} << 10;  // bytes of texts before they go to the file

uint64_t HashOf(std::string_view text) {
  uint64_t h = static_cast<uint64_t>(std::hash<std::string_view>{}(text));
  // Spreads every bit of the hash over the bits the filter takes.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  return h;
}

void PutU64(unsigned char* p, uint64_t v) {
  kxwhost::PutLEU32(p, 0, static_cast<uint32_t>(v));
  kxwhost::PutLEU32(p, 4, static_cast<uint32_t>(v >> 32));
}

uint64_t GetU64(const unsigned char* p) {
  return static_cast<uint64_t>(kxwhost::GetLEU32(p)) |
         (static_cast<uint64_t>(kxwhost::GetLEU32(p, 4)) << 32);
}

void PutEntry(unsigned char* p, const FirstSeenIndex::Entry& e) {
  PutU64(p, e.hash);
  PutU64(p + 8, e.textAt);
  kxwhost::PutLEU32(p, 16, e.textSize);
  kxwhost::PutLEU32(p, 20, e.valueSize);
  kxwhost::PutLE32(p, 24, e.block);
}

FirstSeenIndex::Entry GetEntry(const unsigned char* p) {
  FirstSeenIndex::Entry e;
  e.hash = GetU64(p);
  e.textAt = GetU64(p + 8);
  e.textSize = kxwhost::GetLEU32(p, 16);
  e.valueSize = kxwhost::GetLEU32(p, 20);
  e.block = kxwhost::GetLE32(p, 24);
  return e;
}

bool ByHash(const FirstSeenIndex::Entry& a, const FirstSeenIndex::Entry& b) {
  return a.hash < b.hash;
}

}  // namespace

// A sorted run: on file, or in memory when no temporary file could be written.
struct FirstSeenIndex::Run {
  std::FILE* file = nullptr;
  std::vector<Entry> entries;  // the run without a file
  size_t count = 0;
  std::vector<uint64_t> firsts;  // the hash of entry 0, kPage, 2 kPage, ...

  ~Run() {
    if (file != nullptr) std::fclose(file);
  }

  // Reads up to kPage entries from entry first on; false on a read error.
  bool Page(size_t first, std::vector<Entry>* page) const {
    page->clear();
    const size_t n = std::min(kPage, count - first);
    if (file == nullptr) {
      page->assign(entries.begin() + static_cast<long>(first),
                   entries.begin() + static_cast<long>(first + n));
      return true;
    }
    unsigned char bytes[kPage * kEntryBytes];
    const size_t want = n * kEntryBytes;
    if (pread(fileno(file), bytes, want, static_cast<off_t>(first * kEntryBytes)) !=
        static_cast<ssize_t>(want)) {
      return false;
    }
    for (size_t i = 0; i < n; ++i) page->push_back(GetEntry(bytes + i * kEntryBytes));
    return true;
  }
};

namespace {

// Writes a sorted run entry by entry, into a temporary file when one can be written.
class RunWriter {
 public:
  // useFile: into a temporary file (else, or when none can be made, in memory).
  RunWriter(std::unique_ptr<FirstSeenIndex::Run>* run, bool useFile)
      : run_(std::make_unique<FirstSeenIndex::Run>()), out_(run) {
    if (useFile) run_->file = std::tmpfile();
  }
  void Add(const FirstSeenIndex::Entry& e) {
    if (run_->count % kPage == 0) run_->firsts.push_back(e.hash);
    ++run_->count;
    if (run_->file == nullptr) {
      run_->entries.push_back(e);
      return;
    }
    PutEntry(bytes_ + used_ * kEntryBytes, e);
    if (++used_ == kPage) Flush();
  }
  // The run written; false when its file could not be written whole (then nothing is
  // given and the caller keeps what it had).
  bool Finish() {
    Flush();
    if (failed_) return false;
    *out_ = std::move(run_);
    return true;
  }

 private:
  void Flush() {
    if (run_->file == nullptr || used_ == 0) return;
    const size_t want = used_ * kEntryBytes;
    if (pwrite(fileno(run_->file), bytes_, want, static_cast<off_t>(written_)) !=
        static_cast<ssize_t>(want)) {
      failed_ = true;
    }
    written_ += want;
    used_ = 0;
  }

  std::unique_ptr<FirstSeenIndex::Run> run_;
  std::unique_ptr<FirstSeenIndex::Run>* out_;
  unsigned char bytes_[kPage * kEntryBytes];
  size_t used_ = 0;
  size_t written_ = 0;
  bool failed_ = false;
};

// Reads a run in order, a page at a time.
class RunReader {
 public:
  explicit RunReader(const FirstSeenIndex::Run& run) : run_(run) { Load(); }
  bool Done() const { return next_ >= run_.count; }
  const FirstSeenIndex::Entry& Current() const { return page_[next_ - pageStart_]; }
  void Advance() {
    if (++next_ - pageStart_ >= page_.size()) Load();
  }
  bool Failed() const { return failed_; }

 private:
  void Load() {
    pageStart_ = next_;
    if (next_ < run_.count && !run_.Page(next_, &page_)) {
      failed_ = true;
      next_ = run_.count;
    }
  }
  const FirstSeenIndex::Run& run_;
  std::vector<FirstSeenIndex::Entry> page_;
  size_t pageStart_ = 0;
  size_t next_ = 0;
  bool failed_ = false;
};

}  // namespace

FirstSeenIndex::FirstSeenIndex() : filter_(kFilterBits / 64, 0), texts_(std::tmpfile()) {
  buffer_.reserve(kBufferEntries);
  textTail_.reserve(2 * kTextBuffer);
}

FirstSeenIndex::~FirstSeenIndex() {
  if (texts_ != nullptr) std::fclose(texts_);
}

bool FirstSeenIndex::MayHave(uint64_t hash) const {
  const uint64_t step = (hash >> 32) | 1;
  for (int i = 0; i < kFilterProbes; ++i) {
    const size_t bit =
        static_cast<size_t>(hash + static_cast<uint64_t>(i) * step) & (kFilterBits - 1);
    if ((filter_[bit / 64] & (uint64_t{1} << (bit % 64))) == 0) return false;
  }
  return true;
}

void FirstSeenIndex::Remember(uint64_t hash) {
  const uint64_t step = (hash >> 32) | 1;
  for (int i = 0; i < kFilterProbes; ++i) {
    const size_t bit =
        static_cast<size_t>(hash + static_cast<uint64_t>(i) * step) & (kFilterBits - 1);
    filter_[bit / 64] |= uint64_t{1} << (bit % 64);
  }
}

bool FirstSeenIndex::ReadBytes(uint64_t at, uint32_t size, std::string* bytes) {
  if (at >= textsOnFile_) {
    *bytes = std::string_view(textTail_).substr(static_cast<size_t>(at - textsOnFile_), size);
    return true;
  }
  bytes->assign(size, '\0');
  const ssize_t got = pread(fileno(texts_), bytes->data(), bytes->size(), static_cast<off_t>(at));
  return got == static_cast<ssize_t>(bytes->size());
}

bool FirstSeenIndex::SameText(const Entry& entry, std::string_view text) {
  if (entry.textSize != text.size()) return false;
  if (entry.textAt >= textsOnFile_) {
    return std::string_view(textTail_).substr(static_cast<size_t>(entry.textAt - textsOnFile_),
                                              entry.textSize) == text;
  }
  std::string bytes;
  return ReadBytes(entry.textAt, entry.textSize, &bytes) && bytes == text;
}

int FirstSeenIndex::Found(const Entry& entry, std::string* value) {
  if (value != nullptr && !ReadBytes(entry.textAt + entry.textSize, entry.valueSize, value))
    value->clear();
  return entry.block;
}

int FirstSeenIndex::Find(std::string_view text, std::string* value) {
  const uint64_t hash = HashOf(text);
  if (!MayHave(hash)) return 0;
  for (const Entry& entry : buffer_) {
    if (entry.hash == hash && SameText(entry, text)) return Found(entry, value);
  }
  for (const std::unique_ptr<Run>& run : runs_) {
    if (int block = FindIn(*run, hash, text, value); block != 0) return block;
  }
  return 0;
}

int FirstSeenIndex::FindIn(Run& run, uint64_t hash, std::string_view text, std::string* value) {
  // The page before the first one that starts at the hash or above may end with it.
  const auto above = std::lower_bound(run.firsts.begin(), run.firsts.end(), hash);
  size_t page = static_cast<size_t>(above - run.firsts.begin());
  if (page > 0) --page;
  std::vector<Entry> entries;
  for (size_t first = page * kPage; first < run.count; first += kPage) {
    if (!run.Page(first, &entries)) return 0;
    for (const Entry& entry : entries) {
      if (entry.hash > hash) return 0;
      if (entry.hash == hash && SameText(entry, text)) return Found(entry, value);
    }
  }
  return 0;
}

void FirstSeenIndex::Add(std::string_view text, int block, std::string_view value) {
  Entry entry;
  entry.hash = HashOf(text);
  entry.textAt = textsOnFile_ + textTail_.size();
  entry.textSize = static_cast<uint32_t>(text.size());
  entry.valueSize = static_cast<uint32_t>(value.size());
  entry.block = block;
  textTail_.append(text);
  textTail_.append(value);  // with its text: both in the tail or both on file
  if (textTail_.size() >= kTextBuffer && texts_ != nullptr && textsWritable_) {
    if (pwrite(
            fileno(texts_), textTail_.data(), textTail_.size(), static_cast<off_t>(textsOnFile_)) ==
        static_cast<ssize_t>(textTail_.size())) {
      textsOnFile_ += textTail_.size();
      textTail_.clear();
    } else {
      textsWritable_ = false;  // a full disk: the texts from now on stay in memory
    }
  }
  Remember(entry.hash);
  buffer_.push_back(entry);
  if (buffer_.size() >= kBufferEntries) FlushBuffer();
}

void FirstSeenIndex::FlushBuffer() {
  std::sort(buffer_.begin(), buffer_.end(), ByHash);
  std::unique_ptr<Run> run;
  RunWriter writer(&run, filesWritable_);
  for (const Entry& entry : buffer_) writer.Add(entry);
  if (!writer.Finish()) {
    // A full disk: this run and the ones after it are kept in memory.
    filesWritable_ = false;
    RunWriter inMemory(&run, false);
    for (const Entry& entry : buffer_) inMemory.Add(entry);
    inMemory.Finish();
  }
  buffer_.clear();
  runs_.push_back(std::move(run));
  // Two runs of like size become one, so that there are few runs to look in.
  while (filesWritable_ && runs_.size() >= 2 &&
         runs_[runs_.size() - 2]->count <= runs_.back()->count) {
    std::unique_ptr<Run> merged;
    RunWriter out(&merged, filesWritable_);
    RunReader a(*runs_[runs_.size() - 2]);
    RunReader b(*runs_.back());
    while (!a.Done() || !b.Done()) {
      if (b.Done() || (!a.Done() && a.Current().hash <= b.Current().hash)) {
        out.Add(a.Current());
        a.Advance();
      } else {
        out.Add(b.Current());
        b.Advance();
      }
    }
    if (a.Failed() || b.Failed() || !out.Finish()) {
      filesWritable_ = false;  // both runs stay as they are, and are not merged again
      return;
    }
    runs_.pop_back();
    runs_.back() = std::move(merged);
  }
}

}  // namespace t3xfer
