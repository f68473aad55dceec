#include "ExtractScan.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "Cp1252.h"
#include "converters/PackageConverters.h"
#include "extract/FieldAccess.h"
#include "extract/Reader.h"
#include "run/ClientFields.h"

using namespace kx;

namespace t3xfer {
namespace {

constexpr int kTypeOffset = 2;  // the type code follows "#{" or "#["
constexpr unsigned char kBom[] = {0xEF, 0xBB, 0xBF};

// Sends standard output to the null device while it lives: the scan's copy of the
// library prints the same diagnostics as the run, which prints them where they belong.
// What was written before is flushed to where it was going. Nested ones leave it to the
// outermost.
class QuietStdout {
 public:
  QuietStdout() {
    if (depth_++ > 0) return;
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) dup2(null, STDOUT_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStdout() {
    if (--depth_ > 0) return;
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
    }
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  static inline int depth_ = 0;
  int saved_ = -1;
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

// Counts the UTF-8 evidence in the block's stored lines, before cleaning touches them.
// The data lines are the last lines of the block, before its end line.
void CountEncodingEvidence(ScannedBlock* block) {
  const long lineBeforeFirst = block->lastLine - (block->endLine ? 1 : 0) - block->dataLines;
  const char* buffer = CltBuff();
  const uint32_t* index = CltFieldIdx();
  for (int k = 1; k <= block->dataLines && k < CLT_FIELD_IDX_SIZE; ++k) {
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

}  // namespace

ExtractScan::~ExtractScan() { Close(); }

void ExtractScan::Close() {
  if (!open_) return;
  QuietStdout quiet;
  CloseXfer();
  open_ = false;
}

const ExtractHeader& ExtractScan::Open(const std::string& path) {
  Close();
  header_ = ExtractHeader{};
  blocks_ = 0;
  QuietStdout quiet;
  header_.opened = XferLdr(path.c_str(), PackageConverters());
  open_ = true;
  header_.line = HeaderLine();
  header_.empty = header_.opened != kx::XFERLDR_NO_FILE && header_.line.empty() && FileIsEmpty(path);
  header_.isHeader = header_.line.size() >= kTypeOffset && header_.line[0] == '#' &&
                     (header_.line[1] == '{' || header_.line[1] == '[');
  if (header_.isHeader) {
    header_.typeText = header_.line.substr(kTypeOffset);
    const char* version = HeaderVersion(header_.line.c_str());
    header_.versionFound = version != nullptr ? version : "";
  }
  if (const XferProg* converter = CurrentConverter(); converter != nullptr) {
    header_.knownType = true;
    header_.versionExpected = converter->VersionTag();
    header_.blockLines = static_cast<int>(converter->SequenceCount());
  }
  return header_;
}

bool ExtractScan::Next(ScannedBlock* block) {
  if (!open_ || header_.opened != kx::XFERLDR_OPENED) return false;
  QuietStdout quiet;
  const long before = LinesRead();
  if (!LoadClient()) return false;
  *block = ScannedBlock{};
  block->block = ++blocks_;
  block->firstLine = before + 1;
  block->lastLine = LinesRead();
  block->dataLines = BlockLineCount();
  block->endLine = BlockHadEndLine();
  // The block's data lines come last, after its last start line; the lines before that
  // start line were read and discarded by it.
  const long lastStartLine = block->lastLine - (block->endLine ? 1 : 0) - block->dataLines;
  if (lastStartLine > block->firstLine) {
    block->discardedFirst = block->firstLine;
    block->discardedLast = lastStartLine - 1;
  }
  CountEncodingEvidence(block);
  char text[GET_FIELD_BUFFER_SIZE];
  GetField(CLIENT_NAME_FIELD, text);
  block->name = text;
  block->year = ClientYearEnd();
  GetField(CLIENT_SOURCE_ACCOUNT_FIELD, text);
  block->sourceAccount = text;
  return true;
}

ExtractListing ScanExtract(const std::string& path) {
  QuietStdout quiet;  // once for the whole file
  ExtractListing listing;
  ExtractScan scan;
  listing.header = scan.Open(path);
  ScannedBlock block;
  while (scan.Next(&block)) listing.blocks.push_back(block);
  return listing;
}

std::vector<std::string> KnownTypeCodes() {
  std::vector<std::string> codes;
  for (const ConverterType& type : PackageConverters()) codes.emplace_back(type.typeCode);
  return codes;
}

}  // namespace t3xfer
