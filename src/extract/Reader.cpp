#include "extract/Reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/Diagnostics.h"
#include "base/NoCase.h"
#include "extract/ConverterTable.h"

namespace kx {

namespace {

constexpr int kHeaderMax = 256;     // characters of the header line that are read
constexpr int kBlockLineMax = 200;  // characters of a block line that are classified
constexpr int kTypeOffset = 2;      // the header's type code follows "#{" or "#["
constexpr size_t kReadChunk = 65536;
constexpr size_t kCountChunk = 32000;
constexpr const char* kEndMarker = "####";
constexpr size_t kEndMarkerLength = 4;
constexpr int kCtrlZ = 26;
constexpr char kCtrlZReplacement = '>';

// Where a line read into a buffer ends as a text (its first NUL) and where the first '#'
// of that text stands (-1 when it has none).
struct LineShape {
  int length = 0;
  int firstHash = -1;
};

// Bytes of the extraction file through a chunk buffer of the reader's own: one read per
// chunk, never a seek per line.
class ChunkSource {
 public:
  void Attach(FILE* file) {
    file_ = file;
    pos_ = len_ = 0;
  }
  int Get() {
    if (pos_ == len_ && !Fill()) return EOF;
    return chunk_[pos_++];
  }
  int Peek() {
    if (pos_ == len_ && !Fill()) return EOF;
    return chunk_[pos_];
  }
  // ReadLine on the chunk itself when the line and the byte after its end lie within it;
  // otherwise (a line across the chunk's end) byte by byte through Get and Peek. Also
  // tells where the kept text ends and where its first '#' stands.
  char* ReadLine(char* buffer, int max, struct LineShape* shape /* OUT */);
  // Consumes up to limit empty lines at the read position, each a LF whose next byte is
  // in the chunk and is not a CR (that pair is one line end, left to ReadLine); the
  // number consumed. Most lines of a block are empty: they are taken as a run.
  int TakeEmptyLines(int limit) {
    size_t p = pos_;
    int n = 0;
    while (n < limit && p + 1 < len_ && chunk_[p] == '\n' && chunk_[p + 1] != '\r') {
      ++p;
      ++n;
    }
    pos_ = p;
    return n;
  }

 private:
  // The line at pos_ when it and the byte after its line end lie in the chunk; false,
  // with nothing consumed, when the chunk ends first.
  bool ReadLineInChunk(char* buffer, int max, LineShape* shape);
  // The line at pos_ read byte by byte, its shape taken from the buffer afterwards.
  char* ReadLineAcrossChunks(char* buffer, int max, LineShape* shape);
  bool Fill() {
    if (file_ == nullptr) return false;
    pos_ = 0;
    len_ = fread(chunk_, 1, sizeof chunk_, file_);
    return len_ != 0;
  }
  FILE* file_ = nullptr;
  size_t pos_ = 0;
  size_t len_ = 0;
  unsigned char chunk_[kReadChunk];
};

// Bytes of any open FILE through stdio; Peek pushes the byte back.
class StdioSource {
 public:
  explicit StdioSource(FILE* file) : file_(file) {}
  int Get() { return getc(file_); }
  int Peek() {
    const int c = getc(file_);
    if (c != EOF) ungetc(c, file_);
    return c;
  }

 private:
  FILE* file_;
};

// Reads one physical line from source, judging line ends on the file's bytes: LF, CR LF,
// LF CR, CR NUL, and a CR that is the last byte. Other CRs read as blanks, Ctrl-Z as '>'.
// At most max characters are kept; the rest of the line is consumed with its line end.
template <class Source>
char* ReadLine(Source& source, char* buffer, int max, int* kept = nullptr) {
  if (max < 0) return nullptr;
  int c = source.Get();
  if (c == EOF) {
    buffer[0] = '\0';
    return nullptr;
  }
  int n = 0;
  for (; c != EOF; c = source.Get()) {
    if (c == '\n') {
      if (source.Peek() == '\r') source.Get();
      break;
    }
    if (c == '\r') {
      const int next = source.Peek();
      if (next == '\n' || next == '\0') source.Get();
      if (next == '\n' || next == '\0' || next == EOF) break;
      c = ' ';
    } else if (c == kCtrlZ) {
      c = kCtrlZReplacement;
    }
    if (n < max) buffer[n++] = static_cast<char>(c);
  }
  buffer[n] = '\0';
  if (kept != nullptr) *kept = n;
  return buffer;
}

// The bytes a line scan stops at: the two line-end bytes, the one that is replaced, and
// the two the line's shape is made of.
struct LineStops {
  bool stop[256] = {};
  constexpr LineStops() {
    stop[static_cast<unsigned char>('\n')] = true;
    stop[static_cast<unsigned char>('\r')] = true;
    stop[0] = true;
    stop[static_cast<unsigned char>('#')] = true;
    stop[kCtrlZ] = true;
  }
};
constexpr LineStops kLineStops;

inline bool ChunkSource::ReadLineInChunk(char* buffer, int max, LineShape* shape) {
  const unsigned char* const begin = chunk_ + pos_;
  const unsigned char* const end = chunk_ + len_;
  const unsigned char* p = begin;
  int n = 0;
  int length = -1;  // the kept text's end, once a NUL was kept
  int firstHash = -1;
  for (;;) {
    const unsigned char* run = p;
    while (p < end && !kLineStops.stop[*p]) ++p;
    // Copy the plain run, as far as max allows.
    const size_t runLength = static_cast<size_t>(p - run);
    const size_t room = static_cast<size_t>(max - n);
    const size_t copied = runLength < room ? runLength : room;
    if (copied != 0) memcpy(buffer + n, run, copied);  // most lines of a block are empty
    n += static_cast<int>(copied);
    if (p + 1 >= end) return false;  // the line end, or the byte after it, is beyond the chunk
    const unsigned char c = *p++;
    const unsigned char next = *p;
    if (c == '\n') {
      if (next == '\r') ++p;
      break;
    }
    if (c == '\r' && (next == '\n' || next == '\0')) {
      ++p;
      break;
    }
    if (n == max) continue;
    if (c == '\0' && length < 0) length = n;
    if (c == '#' && firstHash < 0 && length < 0) firstHash = n;
    buffer[n++] = c == '\r' ? ' ' : c == kCtrlZ ? kCtrlZReplacement : static_cast<char>(c);
  }
  buffer[n] = '\0';
  shape->length = length < 0 ? n : length;
  shape->firstHash = firstHash;
  pos_ += static_cast<size_t>(p - begin);
  return true;
}

inline char* ChunkSource::ReadLine(char* buffer, int max, LineShape* shape) {
  if (max >= 0 && pos_ < len_ && ReadLineInChunk(buffer, max, shape)) [[likely]]
    return buffer;
  return ReadLineAcrossChunks(buffer, max, shape);
}

char* ChunkSource::ReadLineAcrossChunks(char* buffer, int max, LineShape* shape) {
  int kept = 0;
  if (kx::ReadLine(*this, buffer, max, &kept) == nullptr) return nullptr;
  const void* nul = memchr(buffer, '\0', static_cast<size_t>(kept));
  shape->length = nul != nullptr ? static_cast<int>(static_cast<const char*>(nul) - buffer) : kept;
  const void* hash = memchr(buffer, '#', static_cast<size_t>(shape->length));
  shape->firstHash =
      hash != nullptr ? static_cast<int>(static_cast<const char*>(hash) - buffer) : -1;
  return buffer;
}

struct ReaderState {
  FILE* file = nullptr;
  XferProg* converter = nullptr;
  int xferType = 0;
  char* cltBuff = nullptr;
  uint32_t* cltFieldIdx = nullptr;
  int nextFree = 1;   // offset in CltBuff of the next line of the block
  int lineCount = 0;  // data lines of the block so far
  int tmpIndex = 0;
  bool endLine = false;  // the block ended with its end line
  long linesRead = 0;    // physical lines read, the header included
  char header[kHeaderMax + 1] = {};
  char tmpBuff[kTmpBuffSize] = {};
  char nullBuff[1] = {};
  ChunkSource source;
};

ReaderState& State() {
  static ReaderState state;
  return state;
}

// "#{" or "#[" at text: the mark of the header and of a block's start line.
bool IsBlockMark(const char* text) { return text[0] == '#' && (text[1] == '{' || text[1] == '['); }

bool IsHeader(const char* line) { return IsBlockMark(line); }

// The shape is looked at first: most lines are short and hold no '#'.
bool IsEndLine(const char* line, const LineShape& shape) {
  return shape.firstHash == 0 && shape.length >= static_cast<int>(kEndMarkerLength) &&
         strncmp(line, kEndMarker, kEndMarkerLength) == 0;
}

// The line's first '#', wherever it stands, decides.
bool IsStartLine(const char* line, const LineShape& shape) {
  return shape.firstHash >= 0 && IsBlockMark(line + shape.firstHash);
}

// The header's version, from its first upper-case 'V' after the type's start, must equal
// the converter's tag ignoring case; an empty tag accepts any header.
bool VersionMatches(const char* header, const char* tag) {
  if (tag[0] == '\0') return true;
  const char* version = HeaderVersion(header);
  return version != nullptr && EqualNoCase(version, tag);
}

void CloseFile(ReaderState& s) {
  if (s.file != nullptr) fclose(s.file);
  s.file = nullptr;
  s.source.Attach(nullptr);
}

// The block being read. Its buffers and counts are kept in members of its own while the
// lines are copied, so that the copies do not make the reader's state reload per line;
// the counts go back to the state when the block ends.
class BlockWriter {
 public:
  explicit BlockWriter(ReaderState& s)
      : s_(s),
        buff_(s.cltBuff),
        index_(s.cltFieldIdx),
        nextFree_(s.nextFree),
        lineCount_(s.lineCount),
        sequenceCount_(s.converter->SequenceCount()) {
    Begin();
  }
  ~BlockWriter() {
    s_.nextFree = nextFree_;
    s_.lineCount = lineCount_;
  }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Clears what the previous block used and starts an empty one.
  void Begin() {
    memset(buff_, 0, static_cast<size_t>(nextFree_));
    const int usedEntries = lineCount_ + 1 < kCltFieldIdxSize ? lineCount_ + 1 : kCltFieldIdxSize;
    memset(index_, 0, sizeof(uint32_t) * static_cast<size_t>(usedEntries));
    buff_[0] = '\0';
    s_.tmpIndex = 0;
    lineCount_ = 0;
    nextFree_ = 1;
  }

  // Empty data lines that can be stored in a row with no limit reached: the block's end
  // after the sequence's last line, and the buffers' ends, are left to StoreDataLine.
  int EmptyLinesRoom() const {
    const long room = std::min({static_cast<long>(sequenceCount_) - lineCount_,
                                static_cast<long>(kCltFieldIdxSize) - 2 - lineCount_,
                                static_cast<long>(kCltBuffSize) - 2 - nextFree_});
    return room > 0 ? static_cast<int>(room) : 0;
  }
  // Stores count empty data lines (within EmptyLinesRoom): each an entry pointing at a
  // NUL of its own, as StoreDataLine stores an empty line.
  void StoreEmptyLines(int count) {
    for (int i = 0; i < count; ++i) {
      buff_[nextFree_] = '\0';
      index_[++lineCount_] = static_cast<uint32_t>(nextFree_++);
    }
  }

  // Stores one data line of the block. False when the block ends here: a buffer is full
  // (the line is lost, with a warning) or the line lies beyond the field sequence.
  bool StoreDataLine(const char* line, const LineShape& shape) {
    ++lineCount_;
    const int end = shape.length < kDataLineStored ? shape.length : kDataLineStored;
    int start = 0;
    while (start < end && line[start] == ' ') ++start;
    const int length = end - start;
    if (nextFree_ + length + 1 >= kCltBuffSize) {
      Diagnostic("\n*** Warning *** CltBuff too small some data lost\n\n");
      return false;
    }
    if (lineCount_ >= kCltFieldIdxSize) {
      Diagnostic("\n*** Warning *** CltFieldIdx array too small some data lost\n\n");
      return false;
    }
    if (length != 0) memcpy(buff_ + nextFree_, line + start, static_cast<size_t>(length));
    buff_[nextFree_ + length] = '\0';
    index_[lineCount_] = static_cast<uint32_t>(nextFree_);
    nextFree_ += length + 1;
    return static_cast<uint32_t>(lineCount_) <= sequenceCount_;
  }

 private:
  ReaderState& s_;
  char* const buff_;
  uint32_t* const index_;
  int nextFree_;   // offset in CltBuff of the next line of the block
  int lineCount_;  // data lines of the block so far
  const uint32_t sequenceCount_;
};

}  // namespace

int XferLdr(const char* path, ConverterTable converters) {
  CloseXfer();
  if (path == nullptr) path = "";
  FILE* file = fopen(path, "rb");
  if (file == nullptr) {
    Diagnostic("Couldn't open file %s\n", path);
    return kXferLdrNoFile;
  }
  return XferLdrStream(file, converters);
}

int XferLdrStream(FILE* file, ConverterTable converters) {
  CloseXfer();
  ReaderState& s = State();
  if (file == nullptr) return kXferLdrNoFile;
  s.file = file;
  s.source.Attach(s.file);
  char* header = s.header;
  LineShape headerShape;
  if (s.source.ReadLine(header, kHeaderMax, &headerShape) == nullptr || !IsHeader(header)) {
    Diagnostic("No header at top of input file to indicate conversion type\n");
    return kXferLdrNoHeader;
  }
  s.linesRead = 1;
  s.xferType = SelectConverter(converters, header + kTypeOffset, &s.converter);
  if (s.xferType == 0) return kXferLdrNoHeader;
  if (s.converter == nullptr || !s.converter->Ready()) {
    Diagnostic("malloc false in XferLdr\n");
    CloseFile(s);
    return kXferLdrOutOfMemory;
  }
  if (!VersionMatches(header, s.converter->VersionTag())) {
    CloseFile(s);
    return kXferLdrVersionMismatch;
  }
  s.cltBuff = static_cast<char*>(calloc(kCltBuffSize, 1));
  s.cltFieldIdx = static_cast<uint32_t*>(calloc(kCltFieldIdxSize, sizeof(uint32_t)));
  if (s.cltBuff == nullptr || s.cltFieldIdx == nullptr) {
    Diagnostic("malloc false in XferLdr\n");
    CloseFile(s);
    return kXferLdrOutOfMemory;
  }
  s.nextFree = 1;
  s.lineCount = 0;
  s.tmpIndex = 0;
  return kXferLdrOpened;
}

bool LoadClient() {
  ReaderState& s = State();
  if (s.converter == nullptr) {
    Diagnostic("XP false in LoadClient\n");
    return false;
  }
  if (s.file == nullptr || s.cltBuff == nullptr || s.cltFieldIdx == nullptr) return false;
  bool result = false;
  s.endLine = false;
  {
    BlockWriter block(s);
    char line[kBlockLineMax + 1];
    LineShape shape;
    for (;;) {
      if (const int room = block.EmptyLinesRoom(); room > 0) {
        if (const int empty = s.source.TakeEmptyLines(room); empty > 0) {
          result = true;
          s.linesRead += empty;
          block.StoreEmptyLines(empty);
          continue;
        }
      }
      if (s.source.ReadLine(line, kBlockLineMax, &shape) == nullptr) break;
      result = true;
      ++s.linesRead;
      if (IsEndLine(line, shape)) {
        s.endLine = true;
        break;
      }
      if (IsStartLine(line, shape)) {
        block.Begin();
        continue;
      }
      if (!block.StoreDataLine(line, shape)) break;
    }
  }
  s.converter->EndClientHook();
  return result;
}

void CloseXfer() {
  ReaderState& s = State();
  if (s.nullBuff[0] != '\0') {
    Diagnostic("\n!!ERROR!! NullBuff was overwritten \n");
    s.nullBuff[0] = '\0';
  }
  free(s.cltBuff);
  free(s.cltFieldIdx);
  delete s.converter;
  CloseFile(s);
  s.cltBuff = nullptr;
  s.cltFieldIdx = nullptr;
  s.converter = nullptr;
  s.xferType = 0;
  s.nextFree = 1;
  s.lineCount = 0;
  s.tmpIndex = 0;
  s.endLine = false;
  s.linesRead = 0;
  s.header[0] = '\0';
}

char* ReadXferLine(char* buffer, int max, FILE* file) {
  if (buffer == nullptr || file == nullptr) return nullptr;
  StdioSource source(file);
  return ReadLine(source, buffer, max);
}

// Counts every run of four or more '#' once, across chunk ends and NUL bytes alike.
int CountClientMarkers(const char* path) {
  if (path == nullptr) return 0;
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return 0;
  const int count = CountClientMarkersStream(file);
  fclose(file);
  return count;
}

int CountClientMarkersStream(FILE* file) {
  if (file == nullptr) return 0;
  unsigned char chunk[kCountChunk];
  int count = 0;
  size_t run = 0;
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) != 0) {
    for (size_t i = 0; i < got; ++i) {
      run = chunk[i] == '#' ? run + 1 : 0;
      if (run == kEndMarkerLength) ++count;
    }
  }
  return count;
}

XferProg* ReplaceConverter(XferProg* converter) {
  XferProg* previous = State().converter;
  State().converter = converter;
  return previous;
}

int GetXferType() { return State().xferType; }
XferProg* CurrentConverter() { return State().converter; }
const char* CltBuff() { return State().cltBuff; }
const uint32_t* CltFieldIdx() { return State().cltFieldIdx; }
char* CltBuffWritable() { return State().cltBuff; }
char* TmpBuffBase() { return State().tmpBuff; }
int& TmpBuffIndex() { return State().tmpIndex; }
char* NullBuff() { return State().nullBuff; }
const char* HeaderLine() { return State().header; }
const char* HeaderVersion(const char* header) {
  if (strlen(header) < static_cast<size_t>(kTypeOffset)) return nullptr;
  return strchr(header + kTypeOffset, 'V');
}
int BlockLineCount() { return State().lineCount; }
bool BlockHadEndLine() { return State().endLine; }
long LinesRead() { return State().linesRead; }

}  // namespace kx
