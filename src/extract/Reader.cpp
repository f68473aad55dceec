#include "extract/Reader.h"

#include <cstdlib>
#include <cstring>

#include "converters/SelectConverter.h"
#include "extract/NoCase.h"

namespace {

constexpr int kHeaderMax = 256;      // characters of the header line that are read
constexpr int kBlockLineMax = 200;   // characters of a block line that are classified
constexpr int kDataLineMax = 100;    // characters of a data line that are stored
constexpr int kTypeOffset = 2;       // the header's type code follows "#{" or "#["
constexpr size_t kReadChunk = 65536;
constexpr size_t kCountChunk = 32000;
constexpr const char* kEndMarker = "####";
constexpr size_t kEndMarkerLength = 4;
constexpr int kCtrlZ = 26;
constexpr char kCtrlZReplacement = '>';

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

 private:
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
char* ReadLine(Source& source, char* buffer, int max) {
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
  char tmpBuff[TMP_BUFF_SIZE] = {};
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

bool IsEndLine(const char* line) { return strncmp(line, kEndMarker, kEndMarkerLength) == 0; }

// The line's first '#', wherever it stands, decides.
bool IsStartLine(const char* line) {
  const char* hash = strchr(line, '#');
  return hash != nullptr && IsBlockMark(hash);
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

// Clears what the previous block used and starts an empty one.
void BeginBlock(ReaderState& s) {
  memset(s.cltBuff, 0, static_cast<size_t>(s.nextFree));
  const int usedEntries = s.lineCount + 1 < CLT_FIELD_IDX_SIZE ? s.lineCount + 1 : CLT_FIELD_IDX_SIZE;
  memset(s.cltFieldIdx, 0, sizeof(uint32_t) * static_cast<size_t>(usedEntries));
  s.cltBuff[0] = '\0';
  s.tmpIndex = 0;
  s.lineCount = 0;
  s.nextFree = 1;
}

// Stores one data line of the block. False when the block ends here: a buffer is full
// (the line is lost, with a warning) or the line lies beyond the field sequence.
bool StoreDataLine(ReaderState& s, char* line) {
  ++s.lineCount;
  line[kDataLineMax] = '\0';
  const char* text = line;
  while (*text == ' ') ++text;
  const int length = static_cast<int>(strlen(text));
  if (s.nextFree + length + 1 >= CLT_BUFF_SIZE) {
    printf("\n*** Warning *** CltBuff too small some data lost\n\n");
    return false;
  }
  if (s.lineCount >= CLT_FIELD_IDX_SIZE) {
    printf("\n*** Warning *** CltFieldIdx array too small some data lost\n\n");
    return false;
  }
  memcpy(s.cltBuff + s.nextFree, text, static_cast<size_t>(length) + 1);
  s.cltFieldIdx[s.lineCount] = static_cast<uint32_t>(s.nextFree);
  s.nextFree += length + 1;
  return static_cast<uint32_t>(s.lineCount) <= s.converter->SequenceCount();
}

}  // namespace

int XferLdr(const char* path) {
  CloseXfer();
  if (path == nullptr) path = "";
  FILE* file = fopen(path, "rb");
  if (file == nullptr) {
    printf("Couldn't open file %s\n", path);
    return 1;
  }
  return XferLdrStream(file);
}

int XferLdrStream(FILE* file) {
  CloseXfer();
  ReaderState& s = State();
  if (file == nullptr) return 1;
  s.file = file;
  s.source.Attach(s.file);
  char* header = s.header;
  if (ReadLine(s.source, header, kHeaderMax) == nullptr || !IsHeader(header)) {
    printf("No header at top of input file to indicate conversion type\n");
    return 2;
  }
  s.linesRead = 1;
  s.xferType = SelectConverter(header + kTypeOffset, &s.converter);
  if (s.xferType == 0) return 2;
  if (s.converter == nullptr || !s.converter->Ready()) {
    printf("malloc false in XferLdr\n");
    CloseFile(s);
    return 3;
  }
  if (!VersionMatches(header, s.converter->VersionTag())) {
    CloseFile(s);
    return 4;
  }
  s.cltBuff = static_cast<char*>(calloc(CLT_BUFF_SIZE, 1));
  s.cltFieldIdx = static_cast<uint32_t*>(calloc(CLT_FIELD_IDX_SIZE, sizeof(uint32_t)));
  if (s.cltBuff == nullptr || s.cltFieldIdx == nullptr) {
    printf("malloc false in XferLdr\n");
    CloseFile(s);
    return 3;
  }
  s.nextFree = 1;
  s.lineCount = 0;
  s.tmpIndex = 0;
  return 0;
}

bool LoadClient() {
  ReaderState& s = State();
  if (s.converter == nullptr) {
    printf("XP false in LoadClient\n");
    return false;
  }
  if (s.file == nullptr || s.cltBuff == nullptr || s.cltFieldIdx == nullptr) return false;
  bool result = false;
  BeginBlock(s);
  s.endLine = false;
  char line[kBlockLineMax + 1];
  while (ReadLine(s.source, line, kBlockLineMax) != nullptr) {
    result = true;
    ++s.linesRead;
    if (IsEndLine(line)) {
      s.endLine = true;
      break;
    }
    if (IsStartLine(line)) {
      BeginBlock(s);
      continue;
    }
    if (!StoreDataLine(s, line)) break;
  }
  s.converter->EndClientHook();
  return result;
}

void CloseXfer() {
  ReaderState& s = State();
  if (s.nullBuff[0] != '\0') {
    printf("\n!!ERROR!! NullBuff was overwritten \n");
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
