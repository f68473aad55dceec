#include "scan/ExtractScan.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/Diagnostics.h"
#include "base/NoCase.h"
#include "converters/PackageConverters.h"
#include "extract/ClientFields.h"
#include "extract/FieldAccess.h"
#include "extract/FieldSet.h"
#include "extract/Reader.h"
#include "scan/FieldsRead.h"
#include "texts/Cp1252.h"

using namespace kx;

namespace t3xfer {
namespace {

constexpr int kTypeOffset = 2;  // the type code follows "#{" or "#["
constexpr unsigned char kBom[] = {0xEF, 0xBB, 0xBF};

// Drops the diagnostics of the scan's copy of the library while it lives: the run prints
// the same ones where they belong. The copy has a sink of its own, apart from the one of
// the shared library, so the run's lines and standard output are left alone.
void DropDiagnostic(const char*) {}

class QuietDiagnostics {
 public:
  QuietDiagnostics() : previous_(SetDiagnosticSink(DropDiagnostic)) {}
  ~QuietDiagnostics() { SetDiagnosticSink(previous_); }
  QuietDiagnostics(const QuietDiagnostics&) = delete;
  QuietDiagnostics& operator=(const QuietDiagnostics&) = delete;

 private:
  DiagnosticSink previous_;
};

bool FileIsEmpty(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  const bool empty = std::fgetc(file) == EOF;
  std::fclose(file);
  return empty;
}

// The line (NUL-terminated) begins with a UTF-8 byte-order mark; compared byte by byte,
// so that nothing past the line's end is read.
bool StartsWithBom(const char* text) {
  for (unsigned char mark : kBom) {
    if (static_cast<unsigned char>(*text++) != mark) return false;
  }
  return true;
}

// True when a byte of text[0, size) is above 127; eight bytes are looked at a time.
bool HasHighByte(const char* text, size_t size) {
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, text + i, sizeof word);
    if ((word & kHighBits) != 0) return true;
  }
  for (; i < size; ++i) {
    if (static_cast<unsigned char>(text[i]) > 127) return true;
  }
  return false;
}

// True when the block's stored lines hold a byte above 127. The reader stores a block's
// lines one after the other in CltBuff, so they are looked at as one stretch of bytes.
bool BlockHasHighByte(const char* buffer, const uint32_t* index, int lines) {
  int first = 1;
  while (first <= lines && index[first] == 0) ++first;
  int last = lines;
  while (last >= first && index[last] == 0) --last;
  if (first > last) return false;
  const size_t end = index[last] + std::strlen(buffer + index[last]);
  return index[first] < end && HasHighByte(buffer + index[first], end - index[first]);
}

// The line of the file before the block's first data line: the data lines are the last
// lines of the block, before its end line.
long LineBeforeData(const ScannedBlock& block) {
  return block.lastLine - (block.endLine ? 1 : 0) - block.dataLines;
}

// Counts the UTF-8 evidence in the block's stored lines, before cleaning touches them.
// A block of ASCII only (most of them) says nothing, and is passed over in one look.
void CountEncodingEvidence(ScannedBlock* block) {
  const long lineBeforeFirst = LineBeforeData(*block);
  const char* buffer = CltBuff();
  const uint32_t* index = CltFieldIdx();
  const int lines = block->dataLines < kCltFieldIdxSize ? block->dataLines : kCltFieldIdxSize - 1;
  if (!BlockHasHighByte(buffer, index, lines)) return;
  for (int k = 1; k <= block->dataLines && k < kCltFieldIdxSize; ++k) {
    if (index[k] == 0) continue;
    const char* text = buffer + index[k];
    if (block->bomLine == 0 && StartsWithBom(text)) {
      block->bomLine = lineBeforeFirst + k;
    }
    // ASCII says nothing: decoding starts at the first byte above 127, if any.
    const char* high = text;
    while (*high != '\0' && static_cast<unsigned char>(*high) < 0x80) ++high;
    if (*high == '\0') continue;
    const std::string_view line(high);
    for (size_t pos = 0; pos < line.size();) {
      char32_t c = 0;
      size_t length = 1;
      const bool valid = DecodeUtf8(line, pos, &c, &length);
      if (valid && length > 1) ++block->utf8Sequences;
      if (!valid) ++block->otherHighBytes;
      pos += length;
    }
  }
}

// True when the block just loaded holds nothing but its data lines (no start line; the
// block began after the line linesBefore), each stored and of blanks only. The reader drops a data
// line's leading spaces and reads a CR inside a line as a blank.
bool OnlyBlankLines(long linesBefore) {
  const int lines = BlockLineCount();
  if (LinesRead() - linesBefore != lines || lines >= kCltFieldIdxSize) return false;
  const char* buffer = CltBuff();
  const uint32_t* index = CltFieldIdx();
  for (int k = 1; k <= lines; ++k) {
    if (index[k] == 0) return false;  // a line the reader could not keep
    for (const char* c = buffer + index[k]; *c != '\0'; ++c) {
      if (*c != ' ' && *c != '\t') return false;
    }
  }
  return true;
}

}  // namespace

ExtractScan::~ExtractScan() { Close(); }

void ExtractScan::Close() {
  if (!open_) return;
  QuietDiagnostics quiet;
  CloseXfer();
  open_ = false;
}

const ExtractHeader& ExtractScan::Open(const std::string& path) {
  Close();
  header_ = ExtractHeader{};
  blocks_ = 0;
  readAhead_ = false;
  afterEndLine_ = true;
  inBlankRun_ = false;
  blankRunBefore_ = 0;
  held_.clear();
  ready_.clear();
  heldPassed_ = 0;
  readyPassed_ = 0;
  trailingEmptyLines_ = 0;
  trailingBlocks_ = 0;
  QuietDiagnostics quiet;
  header_.opened = XferLdr(path.c_str(), PackageConverters());
  open_ = true;
  header_.line = HeaderLine();
  header_.empty = header_.opened != kx::kXferLdrNoFile && header_.line.empty() && FileIsEmpty(path);
  header_.isHeader = header_.line.size() >= kTypeOffset && header_.line[0] == '#' &&
                     (header_.line[1] == '{' || header_.line[1] == '[');
  if (header_.isHeader) {
    header_.typeText = header_.line.substr(kTypeOffset);
    const char* version = HeaderVersion(header_.line.c_str());
    header_.versionFound = version != nullptr ? version : "";
  }
  lineField_.clear();
  lineRead_.clear();
  if (const XferProg* converter = CurrentConverter(); converter != nullptr) {
    header_.knownType = true;
    header_.versionExpected = converter->VersionTag();
    header_.blockLines = static_cast<int>(converter->SequenceCount());
    FieldSet read;
    read.Add(FieldsReadOf(GetXferType()));
    lineField_.assign(converter->SequenceCount() + 1, 0);
    lineRead_.assign(lineField_.size(), false);
    for (uint32_t field = 1; field <= converter->HighestField(); ++field) {
      const uint32_t line = converter->FieldLineNo(field);
      if (line == 0 || line >= lineField_.size()) continue;
      lineField_[line] = static_cast<int>(field);
      lineRead_[line] = read.Contains(static_cast<int>(field));
    }
  }
  return header_;
}

void ExtractScan::NoteFields(ScannedBlock* block) const {
  const char* buffer = CltBuff();
  const uint32_t* index = CltFieldIdx();
  const long lineBeforeFirst = LineBeforeData(*block);
  const size_t lines = std::min<size_t>({static_cast<size_t>(block->dataLines) + 1,
                                         lineField_.size(),
                                         static_cast<size_t>(kCltFieldIdxSize)});
  constexpr size_t kKept = kRawFieldBufferSize - 1;  // characters field access keeps
  for (size_t k = 1; k < lines; ++k) {
    if (index[k] == 0 || buffer[index[k]] == '\0' || lineField_[k] == 0) continue;
    const char* text = buffer + index[k];
    const long line = lineBeforeFirst + static_cast<long>(k);
    if (lineRead_[k]) {
      if (std::strlen(text) > kKept) block->overLong.push_back({lineField_[k], line, text});
      continue;
    }
    char cleaned[kDataLineStored + 1];
    std::snprintf(cleaned, sizeof cleaned, "%s", text);
    CleanField(cleaned);
    if (cleaned[0] != '\0') block->unread.push_back({lineField_[k], line, cleaned});
  }
}

void ExtractScan::Spare(ScannedBlock* block) {
  spareUnread_ = std::move(block->unread);
  spareOverLong_ = std::move(block->overLong);
  spareUnread_.clear();
  spareOverLong_.clear();
}

bool ExtractScan::Load(long* before) {
  if (readAhead_) {
    readAhead_ = false;
    *before = readAheadBefore_;
    return true;
  }
  *before = LinesRead();
  return LoadClient();
}

bool ExtractScan::ReadAhead() {
  readAheadBefore_ = LinesRead();
  readAhead_ = LoadClient();
  return !readAhead_;
}

bool ExtractScan::StartsBlank(long before, bool endLine) const {
  return (afterEndLine_ || inBlankRun_) && !endLine && OnlyBlankLines(before);
}

ExtractScan::Settled ExtractScan::Settle(long before, bool endLine, bool blank, bool* cutShort) {
  *cutShort = false;
  afterEndLine_ = endLine;
  if (endLine) {
    inBlankRun_ = false;
    return Settled::Block;
  }
  *cutShort = ReadAhead();
  if (!blank) {
    inBlankRun_ = false;
    return Settled::Block;
  }
  if (!inBlankRun_) blankRunBefore_ = before;
  if (*cutShort) {
    inBlankRun_ = false;
    trailingEmptyLines_ = readAheadBefore_ - blankRunBefore_;
    return Settled::EndOfFile;
  }
  inBlankRun_ = true;
  return Settled::Held;
}

bool ExtractScan::Give(ScannedBlock* out) {
  Spare(out);
  *out = std::move(ready_.front());
  ready_.pop_front();
  ++blocks_;
  return true;
}

bool ExtractScan::Next(ScannedBlock* out) {
  if (!open_ || header_.opened != kx::kXferLdrOpened) return false;
  if (!ready_.empty()) return Give(out);
  QuietDiagnostics quiet;
  for (;;) {
    long before = 0;
    if (!Load(&before)) {
      ready_.swap(held_);
      return !ready_.empty() && Give(out);
    }
    // Read into a block of its own: *out keeps the block before when this one ends the file.
    ScannedBlock read;
    ScannedBlock* block = &read;
    block->unread = std::move(spareUnread_);
    block->overLong = std::move(spareOverLong_);
    block->block = blocks_ + static_cast<int>(held_.size()) + 1;
    block->firstLine = before + 1;
    block->lastLine = LinesRead();
    block->dataLines = BlockLineCount();
    block->endLine = BlockHadEndLine();
    // Judged on the lines as read, before reading the fields cleans them in place.
    const bool blank = StartsBlank(before, block->endLine);
    // The block's data lines come last, after its last start line; the lines before that
    // start line were read and discarded by it.
    const long lastStartLine = block->lastLine - (block->endLine ? 1 : 0) - block->dataLines;
    if (lastStartLine > block->firstLine) {
      block->discardedFirst = block->firstLine;
      block->discardedLast = lastStartLine - 1;
    }
    CountEncodingEvidence(block);
    NoteFields(block);  // before the reads below cut and clean their fields' texts
    char text[kGetFieldBufferSize];
    GetField(kClientNameField, text);
    block->name = text;
    block->year = ClientYearEnd();
    GetField(kClientSourceAccountField, text);
    block->sourceAccount = text;
    // Without its end line the block ended at the end of the file, or early (a full buffer,
    // a line beyond the sequence) with more to read: the block after it tells which. Its
    // fields were read above, before the reader's buffer takes the next one. Empty lines
    // that end the file are no block, however many blocks the library makes of them.
    switch (Settle(before, block->endLine, blank, &block->cutShort)) {
      case Settled::Block:
        held_.push_back(std::move(read));
        ready_.swap(held_);
        return Give(out);
      case Settled::Held: held_.push_back(std::move(read)); continue;
      case Settled::EndOfFile:
        trailingBlocks_ = static_cast<int>(held_.size()) + 1;
        held_.clear();
        Spare(&read);
        return false;
    }
  }
}

bool ExtractScan::NextSourceAccount(std::string* sourceAccount) { return Pass(sourceAccount); }

bool ExtractScan::Skip() { return Pass(nullptr); }

bool ExtractScan::Pass(std::string* sourceAccount) {
  if (!open_ || header_.opened != kx::kXferLdrOpened) return false;
  // A blank block held before the one passed gives no source account.
  auto noAccount = [&] {
    if (sourceAccount != nullptr) sourceAccount->clear();
  };
  if (PassReady()) return noAccount(), true;
  QuietDiagnostics quiet;
  for (;;) {
    long before = 0;
    if (!Load(&before)) return noAccount(), PassHeld();
    const bool endLine = BlockHadEndLine();
    const bool blank = StartsBlank(before, endLine);
    if (sourceAccount != nullptr) {
      // The fields read in the order Next reads them, so that the text is the same.
      char text[kGetFieldBufferSize];
      GetField(kClientNameField, text);
      ClientYearEnd();
      GetField(kClientSourceAccountField, text);
      sourceAccount->assign(text);
    }
    bool cutShort = false;
    if (SettlePassed(Settle(before, endLine, blank, &cutShort))) return true;
    if (trailingBlocks_ > 0) return false;
  }
}

bool ExtractScan::PassReady() {
  if (readyPassed_ == 0) return false;
  --readyPassed_;
  ++blocks_;
  return true;
}

void ExtractScan::HeldPassedReady() {
  readyPassed_ = heldPassed_;
  heldPassed_ = 0;
}

bool ExtractScan::PassHeld() {
  HeldPassedReady();
  return PassReady();
}

bool ExtractScan::SettlePassed(Settled settled) {
  switch (settled) {
    case Settled::Block:
      // The blank blocks held before it are blocks of the file too, passed next.
      HeldPassedReady();
      ++blocks_;
      return true;
    case Settled::Held: ++heldPassed_; return false;
    case Settled::EndOfFile:
      trailingBlocks_ = heldPassed_ + 1;
      heldPassed_ = 0;
      return false;
  }
  return false;
}

std::vector<std::string> KnownTypeCodes() {
  std::vector<std::string> codes;
  for (const ConverterType& type : PackageConverters()) codes.emplace_back(type.typeCode);
  return codes;
}

std::string TypeCodeOf(const std::string& typeText) {
  // The rows in the order the library tries them.
  for (const ConverterType& type : PackageConverters()) {
    if (StartsWithNoCase(typeText.c_str(), type.typeCode)) return type.typeCode;
  }
  return "";
}

bool IsExtractionHeader(const std::string& line) {
  if (line.size() < kTypeOffset || line[0] != '#' || (line[1] != '{' && line[1] != '['))
    return false;
  for (const ConverterType& type : PackageConverters()) {
    if (StartsWithNoCase(line.c_str() + kTypeOffset, type.typeCode)) return true;
  }
  return false;
}

}  // namespace t3xfer
