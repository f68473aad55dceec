/*
 * Turns each held block into a length-prefixed run of bytes and gives the blocks back first in,
 * first out. Push encodes onto tail_, and Spill moves tail_ to the end of the file once it holds
 * kBuffer bytes. Pop takes from head_, which Fill loads from the file, and turns to tail_ when the
 * file's part is used up; this keeps the order because the bytes in the file are older than those
 * in tail_. Encode and Decode must go through the same fields in the same order, as the bytes
 * carry no field names.
 */
#include "conversion/OutcomeSpool.h"

#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "files/TemporaryFolder.h"
#include "kxwhost/Formats.h"

namespace t3xfer {
namespace {

// Bytes kept in memory before they go to the file, and read from it at a time: about a
// hundred and fifty typical outcomes.
constexpr size_t kBuffer = size_t{16} << 10;

void PutU32(std::string* bytes, uint32_t value) {
  unsigned char word[4];
  kxwhost::PutLEU32(word, 0, value);
  bytes->append(reinterpret_cast<const char*>(word), sizeof word);
}

void PutText(std::string* bytes, const std::string& text) {
  PutU32(bytes, static_cast<uint32_t>(text.size()));
  bytes->append(text);
}

void PutTexts(std::string* bytes, const std::vector<std::string>& texts) {
  PutU32(bytes, static_cast<uint32_t>(texts.size()));
  for (const std::string& text : texts) PutText(bytes, text);
}

void PutFields(std::string* bytes, const std::vector<SourceField>& fields) {
  PutU32(bytes, static_cast<uint32_t>(fields.size()));
  for (const SourceField& f : fields) {
    PutU32(bytes, static_cast<uint32_t>(f.field));
    PutU32(bytes, static_cast<uint32_t>(f.line));
    PutText(bytes, f.text);
  }
}

// Reads what the Put functions wrote, in the same order.
class Reader {
 public:
  // bytes must point at a whole record just past its length, since the reader knows no end; Pop
  // has the record in memory first.
  explicit Reader(const char* bytes) : p_(reinterpret_cast<const unsigned char*>(bytes)) {}
  uint32_t U32() {
    const uint32_t value = kxwhost::GetLEU32(p_);
    p_ += 4;
    return value;
  }
  // The cast brings negative values back: -1 was written as 0xFFFFFFFF.
  int32_t I32() { return static_cast<int32_t>(U32()); }
  std::string Text() {
    const uint32_t size = U32();
    std::string text(reinterpret_cast<const char*>(p_), size);
    p_ += size;
    return text;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts(U32());
    for (std::string& text : texts) text = Text();
    return texts;
  }
  std::vector<SourceField> Fields() {
    std::vector<SourceField> fields(U32());
    for (SourceField& f : fields) {
      f.field = I32();
      f.line = static_cast<long>(U32());
      f.text = Text();
    }
    return fields;
  }

 private:
  const unsigned char* p_;
};

// One record: its length, then the outcome's fields and the notes' fields.
void Encode(const HeldBlock& held, std::string* bytes) {
  const size_t start = bytes->size();
  PutU32(bytes, 0);  // the length, set below
  const BlockOutcome& o = held.outcome;
  PutU32(bytes, static_cast<uint32_t>(o.block));
  // Widened to 64 bits with its sign, then written low half first, so that the record has the same
  // form whether long has 32 or 64 bits.
  const auto account = static_cast<uint64_t>(static_cast<int64_t>(o.account));
  PutU32(bytes, static_cast<uint32_t>(account));
  PutU32(bytes, static_cast<uint32_t>(account >> 32));
  PutText(bytes, o.sourceAccount);
  PutText(bytes, o.name);
  PutU32(bytes, static_cast<uint32_t>(o.year));
  PutU32(bytes, static_cast<uint32_t>(o.status));
  PutText(bytes, o.reason);
  PutTexts(bytes, o.lines);
  PutFields(bytes, o.unread);
  const ReportNotes& n = held.notes;
  PutU32(bytes, n.scanned ? 1 : 0);
  PutText(bytes, n.sourceAccount);
  PutText(bytes, n.name);
  PutU32(bytes, static_cast<uint32_t>(n.year));
  PutTexts(bytes, n.warnings);
  PutU32(bytes, n.warningKinds);
  PutFields(bytes, n.unread);
  unsigned char word[4];
  // The 4 bytes of the length itself are not counted: a record with 100 bytes of fields takes 104,
  // and Pop steps by 4 + length.
  kxwhost::PutLEU32(word, 0, static_cast<uint32_t>(bytes->size() - start - 4));
  bytes->replace(start, 4, reinterpret_cast<const char*>(word), 4);
}

HeldBlock Decode(const char* bytes) {
  Reader in(bytes);
  HeldBlock held;
  BlockOutcome& o = held.outcome;
  o.block = in.I32();
  const uint64_t low = in.U32();
  const uint64_t high = in.U32();
  o.account = static_cast<long>(static_cast<int64_t>(low | (high << 32)));
  o.sourceAccount = in.Text();
  o.name = in.Text();
  o.year = in.I32();
  o.status = static_cast<BlockStatus>(in.U32());
  o.reason = in.Text();
  o.lines = in.Texts();
  o.unread = in.Fields();
  ReportNotes& n = held.notes;
  n.scanned = in.U32() != 0;
  n.sourceAccount = in.Text();
  n.name = in.Text();
  n.year = in.I32();
  n.warnings = in.Texts();
  n.warningKinds = in.U32();
  n.unread = in.Fields();
  return held;
}

uint32_t RecordLength(const char* bytes) {
  return kxwhost::GetLEU32(reinterpret_cast<const unsigned char*>(bytes));
}

}  // namespace

OutcomeSpool::OutcomeSpool() : file_(NewTemporaryFile()) {
  // Room for the buffer and one more outcome, so that neither string grows by doubling.
  tail_.reserve(2 * kBuffer);
  head_.reserve(2 * kBuffer);
}

OutcomeSpool::~OutcomeSpool() {
  if (file_ != nullptr) std::fclose(file_);
}

void OutcomeSpool::Push(const HeldBlock& held) {
  Encode(held, &tail_);
  ++size_;
  // tail_ holds whole records from tailPos_ on, so what Spill writes ends between two records.
  if (tail_.size() - tailPos_ >= kBuffer) Spill();
}

void OutcomeSpool::Spill() {
  if (file_ == nullptr || !writable_) return;
  const size_t bytes = tail_.size() - tailPos_;
  // Bytes before tailPos_ were popped already and are left out. fileEnd_ moves on only when the
  // write succeeded, so the bytes of a failed one are not read back and stay in tail_.
  if (!WriteTemporary(
          fileno(file_), tail_.data() + tailPos_, bytes, static_cast<off_t>(fileEnd_))) {
    // A full disk (noted as a failure of the temporary folder): what is pushed from now
    // on stays in memory (what the file holds is still read back).
    writable_ = false;
    return;
  }
  fileEnd_ += static_cast<long long>(bytes);
  tail_.clear();
  tailPos_ = 0;
}

void OutcomeSpool::Fill(size_t need) {
  while (head_.size() - headPos_ < need) {
    if (fileRead_ >= fileEnd_)
      throw std::runtime_error("the spool of client outcomes lost its bytes");
    // A record may straddle two chunks: with 10 bytes left and 50 needed, the 10 move to the front
    // and the next chunk goes behind them.
    head_.erase(0, headPos_);
    headPos_ = 0;
    const size_t chunk = static_cast<size_t>(
        std::min<long long>(static_cast<long long>(kBuffer), fileEnd_ - fileRead_));
    const size_t had = head_.size();
    head_.resize(had + chunk);
    const ssize_t got =
        pread(fileno(file_), head_.data() + had, chunk, static_cast<off_t>(fileRead_));
    if (got <= 0) throw std::runtime_error("cannot read back the spool of client outcomes");
    // A read may give fewer bytes than asked for: head_ is cut to what came, and the loop reads
    // on.
    head_.resize(had + static_cast<size_t>(got));
    fileRead_ += got;
  }
}

HeldBlock OutcomeSpool::Pop() {
  HeldBlock held;
  if (headPos_ < head_.size() || fileRead_ < fileEnd_) {
    // The length must be readable before the size of the whole record is known. The second Fill
    // may move the bytes of head_, so the pointer is taken anew after it.
    Fill(4);
    const size_t length = RecordLength(head_.data() + headPos_);
    Fill(4 + length);
    held = Decode(head_.data() + headPos_ + 4);
    headPos_ += 4 + length;
  } else {
    const size_t length = RecordLength(tail_.data() + tailPos_);
    held = Decode(tail_.data() + tailPos_ + 4);
    tailPos_ += 4 + length;
    // Popped bytes are erased in steps of at least kBuffer, since erasing at each Pop would shift
    // the rest of tail_ every time.
    if (tailPos_ >= kBuffer) {
      tail_.erase(0, tailPos_);
      tailPos_ = 0;
    }
  }
  if (--size_ == 0) {
    // Empty: the file and the buffers are used again from their start.
    fileEnd_ = fileRead_ = 0;
    head_.clear();
    headPos_ = 0;
    tail_.clear();
    tailPos_ = 0;
  }
  return held;
}

}  // namespace t3xfer
