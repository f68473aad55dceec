/*
 * Works out from an extraction file's bytes which encoding it is in and, when the option allows
 * it, turns a Unicode file into a Windows-1252 copy with a record of what was lost.
 * PreparedInput::Prepare drives this: it weighs GuessEncoding's verdict against the option, then
 * passes the file through, refuses it with a message, or hands it to Convert. Convert reads the
 * file into memory, runs the UTF-8 or UTF-16 converter, writes the temporary copy and lets
 * KeepOnlyOpen drop its name. A converted copy can be read through Path() only while the object
 * lives.
 */
#include "texts/InputEncoding.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "files/TemporaryFolder.h"
#include "texts/Cp1252.h"

namespace t3xfer {
namespace {

constexpr unsigned char kUtf8Bom[] = {0xEF, 0xBB, 0xBF};
constexpr unsigned char kUtf16LeBom[] = {0xFF, 0xFE};
constexpr unsigned char kUtf16BeBom[] = {0xFE, 0xFF};
constexpr char kNoForm = '?';
// High surrogates run from here to just below kFirstLowSurrogate, low ones from there to
// kLastLowSurrogate; a high one followed by a low one makes one character above U+FFFF.
constexpr char32_t kFirstHighSurrogate = 0xD800;
constexpr char32_t kFirstLowSurrogate = 0xDC00;
constexpr char32_t kLastLowSurrogate = 0xDFFF;

// The length is passed because the marks are byte arrays without a closing NUL. The cast matters
// where char is signed: 0xEF would otherwise compare as a negative number and never match.
bool StartsWith(const std::string& bytes, const unsigned char* prefix, size_t length) {
  if (bytes.size() < length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(bytes[i]) != prefix[i]) return false;
  }
  return true;
}

bool ReadAll(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

// Sets the UTF-16 guesses from the first bytes; false when they are not UTF-16.
bool GuessUtf16(const std::string& start, EncodingGuess* guess) {
  if (StartsWith(start, kUtf16LeBom, sizeof kUtf16LeBom) ||
      StartsWith(start, kUtf16BeBom, sizeof kUtf16BeBom)) {
    guess->byteOrderMark = true;
    guess->encoding = static_cast<unsigned char>(start[0]) == kUtf16LeBom[0]
                          ? TextEncoding::Utf16LE
                          : TextEncoding::Utf16BE;
    return true;
  }
  // A header without a mark: '#' and a NUL in one order or the other.
  if (start.size() >= 2 && start[0] == '#' && start[1] == '\0')
    return guess->encoding = TextEncoding::Utf16LE, true;
  if (start.size() >= 2 && start[0] == '\0' && start[1] == '#')
    return guess->encoding = TextEncoding::Utf16BE, true;
  return false;
}

// The starting size of the read buffer, 65536 bytes; GuessEncoding doubles the buffer when one
// line fills it.
constexpr size_t kGuessChunk = 1 << 16;

// The first byte above 127 in [at, end), or end; eight bytes at a time.
const char* FirstHighByte(const char* at, const char* end) {
  // The top bit of each of the eight bytes. A non-zero AND says that some byte is above 127 but
  // not which, so the byte loop below finds it; this also makes the machine's byte order
  // irrelevant. The same loop covers the last seven bytes or fewer. memcpy is used because the
  // address need not be aligned.
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  for (; end - at >= 8; at += 8) {
    uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (at < end && static_cast<unsigned char>(*at) < 0x80) ++at;
  return at;
}

// Adds one line's sequences and stray bytes to the guess. ASCII characters decode as valid with
// length 1 and count as neither.
void CountUtf8(std::string_view line, long lineNo, EncodingGuess* guess) {
  for (size_t pos = 0; pos < line.size();) {
    char32_t c = 0;
    size_t length = 1;
    const bool valid = DecodeUtf8(line, pos, &c, &length);
    if (valid && length > 1) {
      // The old count is tested before it grows, so the line number is set by the first sequence
      // and later ones leave it alone.
      if (guess->utf8Sequences++ == 0) guess->firstUtf8Line = lineNo;
    } else if (!valid) {
      ++guess->otherHighBytes;
    }
    pos += length;
  }
}

// Line numbers of byte offsets, counted by LF.
class LineCounter {
 public:
  // Keeps a reference, so the text must outlive the counter.
  explicit LineCounter(const std::string& text) : text_(text) {}
  // Offsets must come in ascending order: the scan resumes where the last call stopped and never
  // goes back, which keeps the cost of many losses to one pass over the text. The byte at the
  // offset itself is not scanned, so an LF belongs to the line it ends.
  long LineOf(size_t offset) {
    for (; scanned_ < offset && scanned_ < text_.size(); ++scanned_) {
      if (text_[scanned_] == '\n') ++line_;
    }
    return line_;
  }

 private:
  const std::string& text_;
  size_t scanned_ = 0;
  long line_ = 1;
};

std::string Utf8FileToCp1252(const std::string& bytes, std::vector<EncodingLoss>* losses) {
  // The mark is left out of the copy. Loss offsets then count from after it, while the line
  // counter runs over the whole file, hence the skip added back below: with a mark, offset 0 of
  // the text is byte 3 of the file.
  const size_t skip = StartsWith(bytes, kUtf8Bom, sizeof kUtf8Bom) ? sizeof kUtf8Bom : 0;
  const std::string_view text(bytes.data() + skip, bytes.size() - skip);
  std::vector<Utf8Loss> lost;
  std::string out = Utf8ToCp1252(text, &lost);
  LineCounter lines(bytes);
  for (const Utf8Loss& l : lost)
    losses->push_back({lines.LineOf(l.offset + skip), l.codePoint, l.invalidByte});
  return out;
}

std::string Utf16FileToCp1252(const std::string& bytes, bool littleEndian,
                              std::vector<EncodingLoss>* losses) {
  std::string out;
  out.reserve(bytes.size() / 2);
  size_t pos = 0;
  // Joins two bytes into one UTF-16 unit; the caller makes sure that at + 1 is inside the file. E9
  // 00 gives U+00E9 in little-endian order.
  auto unit = [&](size_t at) -> char32_t {
    const auto a = static_cast<char32_t>(static_cast<unsigned char>(bytes[at]));
    const auto b = static_cast<char32_t>(static_cast<unsigned char>(bytes[at + 1]));
    return littleEndian ? (a | (b << 8)) : ((a << 8) | b);
  };
  if (bytes.size() >= 2 && unit(0) == 0xFEFF) pos = 2;
  long line = 1;
  // Stops before a single byte left at the end, as unit() needs two.
  for (; pos + 1 < bytes.size(); pos += 2) {
    char32_t c = unit(pos);
    bool invalid = false;
    if (c >= kFirstHighSurrogate && c <= kLastLowSurrogate) {
      // A pair needs a high surrogate first, four bytes left in the file and a low surrogate
      // second. The size is tested before unit(pos + 2) reads there.
      const bool paired = c < kFirstLowSurrogate && pos + 3 < bytes.size() &&
                          unit(pos + 2) >= kFirstLowSurrogate && unit(pos + 2) <= kLastLowSurrogate;
      if (paired) {
        // Each half gives ten bits: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        // The extra step of pos, with the loop's own, takes both units.
        c = 0x10000 + ((c - kFirstHighSurrogate) << 10) + (unit(pos + 2) - kFirstLowSurrogate);
        pos += 2;
      } else {
        invalid = true;
      }
    }
    unsigned char byte = 0;
    if (!invalid && CodePointToCp1252(c, &byte)) {
      out.push_back(static_cast<char>(byte));
    } else {
      out.push_back(kNoForm);
      losses->push_back({line, c, invalid});
    }
    // Counted after the character is handled, so a loss is reported on the line it stands in.
    if (c == '\n') ++line;
  }
  if (pos < bytes.size()) losses->push_back({line, static_cast<unsigned char>(bytes[pos]), true});
  return out;
}

}  // namespace

// A file that cannot be opened gives the default guess, single-byte without a mark, and no error
// of its own.
EncodingGuess GuessEncoding(const std::string& path) {
  EncodingGuess guess;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return guess;
  // The file is read in chunks of whole lines (a line cut by the end of a chunk is moved
  // to the front for the next one). ASCII says nothing of the encoding: only the lines
  // that hold a byte above 127 are decoded, and the lines before them merely counted.
  std::vector<char> buffer(kGuessChunk);
  size_t kept = 0;  // bytes of a cut line at the front of the buffer
  long lineNo = 1;  // the line at `at`, counted by LF from 1
  bool first = true;
  bool atEnd = false;
  while (!atEnd) {
    // Without the growth fread would be asked for 0 bytes, return 0 and be taken for the end of
    // the file.
    if (kept == buffer.size()) buffer.resize(buffer.size() * 2);  // a line longer than a chunk
    const size_t got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, file);
    // Only an empty read ends the loop, not a short one. The pass with got == 0 still runs when
    // bytes were kept, and so counts a last line without an LF.
    atEnd = got == 0;
    const size_t filled = kept + got;
    if (filled == 0) break;
    const char* begin = buffer.data();
    const char* at = begin;
    if (first) {
      first = false;
      // The first line: UTF-16 by its first two bytes, a UTF-8 byte-order mark skipped.
      const std::string start(begin, std::min<size_t>(filled, 2));
      // UTF-16 is settled here without reading further, so the sequence counts stay 0.
      if (GuessUtf16(start + "\n", &guess)) {
        std::fclose(file);
        return guess;
      }
      if (StartsWith(std::string(begin, std::min<size_t>(filled, sizeof kUtf8Bom)),
                     kUtf8Bom,
                     sizeof kUtf8Bom)) {
        guess.byteOrderMark = true;
        at += sizeof kUtf8Bom;
      }
    }
    // Whole lines only, unless the file has ended.
    const char* end = begin + filled;
    if (!atEnd) {
      const auto* lastLf =
          static_cast<const char*>(memrchr(at, '\n', static_cast<size_t>(end - at)));
      if (lastLf == nullptr) {
        kept = filled;      // the chunk is one cut line: read on
        if (at != begin) {  // the mark stays skipped
          std::memmove(buffer.data(), at, static_cast<size_t>(end - at));
          kept = static_cast<size_t>(end - at);
        }
        continue;
      }
      end = lastLf + 1;
    }
    while (at < end) {
      const char* high = FirstHighByte(at, end);
      // Moves lineNo from the line of `at` to the line of `high`, which CountUtf8 needs. The LFs
      // up to the end are added as well when no high byte is left.
      lineNo += static_cast<long>(std::count(at, high, '\n'));
      if (high == end) break;
      const char* lineStart = high;
      while (lineStart > at && lineStart[-1] != '\n') --lineStart;
      const auto* lf =
          static_cast<const char*>(std::memchr(high, '\n', static_cast<size_t>(end - high)));
      const char* lineEnd = lf != nullptr ? lf : end;
      CountUtf8(
          std::string_view(lineStart, static_cast<size_t>(lineEnd - lineStart)), lineNo, &guess);
      at = lineEnd;  // the LF, if any, is counted with the next stretch
    }
    // The cut line after the last LF goes to the front, so the next pass starts at the beginning
    // of a line and no sequence is decoded in halves. The two ranges can overlap, hence memmove.
    kept = static_cast<size_t>(begin + filled - end);
    std::memmove(buffer.data(), end, kept);
  }
  std::fclose(file);
  // A mark decides alone. Otherwise valid sequences must be at least as many as the stray bytes: 1
  // against 3 stays single-byte, 1 against 1 is UTF-8.
  if (guess.byteOrderMark ||
      (guess.utf8Sequences > 0 && guess.utf8Sequences >= guess.otherHighBytes)) {
    guess.encoding = TextEncoding::Utf8;
  }
  return guess;
}

std::string DescribeEncoding(const EncodingGuess& guess) {
  std::string name;
  switch (guess.encoding) {
    case TextEncoding::SingleByte: return "single-byte text";
    case TextEncoding::Utf8: name = "UTF-8"; break;
    case TextEncoding::Utf16LE: name = "UTF-16 (little-endian)"; break;
    case TextEncoding::Utf16BE: name = "UTF-16 (big-endian)"; break;
  }
  if (guess.byteOrderMark) name += " with a byte-order mark";
  return name;
}

std::optional<TextEncoding> ParseInputEncoding(const std::string& text) {
  std::string lower;
  // Folds ASCII letters by hand, so the result does not depend on the locale.
  for (char c : text) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  if (lower == "utf-8" || lower == "utf8") return TextEncoding::Utf8;
  if (lower == "utf-16" || lower == "utf16")
    return TextEncoding::Utf16LE;  // the order comes from the file
  if (lower == "windows-1252" || lower == "cp1252") return TextEncoding::SingleByte;
  return std::nullopt;
}

std::string DescribeLoss(const EncodingLoss& loss) {
  std::string text = "line " + std::to_string(loss.line) + ": ";
  if (loss.invalid) {
    char byte[8];
    // For a stray byte codePoint holds the byte itself, such as 0xE9; a value above 0xFF is named
    // as a code point instead.
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(loss.codePoint));
    return text +
           (loss.codePoint > 0xFF ? CodePointName(loss.codePoint) + " is not a character"
                                  : std::string("byte ") + byte + " is not part of a character") +
           ", kept as it is";
  }
  return text + CodePointName(loss.codePoint) + " has no Windows-1252 form, written as '?'";
}

// Gives at most shown + 2 lines: three losses with shown = 2 make the count, two losses and "and 1
// more".
std::vector<std::string> SummarizeLosses(const std::string& path,
                                         const std::vector<EncodingLoss>& losses, size_t shown) {
  if (losses.empty()) return {};
  size_t invalid = 0;
  for (const EncodingLoss& loss : losses) invalid += loss.invalid ? 1 : 0;
  std::vector<std::string> lines = {
      "\"" + path + "\" converted to Windows-1252: " + std::to_string(losses.size() - invalid) +
      " characters without a Windows-1252 form written as '?', " + std::to_string(invalid) +
      " bytes of no character kept as they are"};
  for (size_t i = 0; i < losses.size() && i < shown; ++i) lines.push_back(DescribeLoss(losses[i]));
  if (losses.size() > shown)
    lines.push_back("and " + std::to_string(losses.size() - shown) + " more");
  return lines;
}

// With the name already gone, closing the descriptor lets the system free the copy's data.
// temporary_ still holds a name when KeepOnlyOpen had to leave it or when writing the copy failed,
// and the file is then removed here.
PreparedInput::~PreparedInput() {
  if (keptFd_ >= 0) close(keptFd_);
  if (!temporary_.empty()) std::remove(temporary_.c_str());
}

// Failure is harmless to the caller: path_ and temporary_ stay as Convert set them, and the copy
// is read by name until the destructor removes it.
void PreparedInput::KeepOnlyOpen() {
  const int fd = open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd);
  // The descriptor path is tried before the name is removed, because afterwards there would be no
  // other way to reach the copy.
  if (access(byDescriptor.c_str(), R_OK) != 0 || std::remove(temporary_.c_str()) != 0) {
    close(fd);
    return;
  }
  keptFd_ = fd;
  temporary_.clear();
  path_ = byDescriptor;
}

bool PreparedInput::Prepare(const std::string& path, std::optional<TextEncoding> given,
                            std::string* error) {
  // Set before any decision, so that Path() names the original file unless Convert succeeds.
  path_ = path;
  guess_ = GuessEncoding(path);
  const bool unicode = guess_.encoding != TextEncoding::SingleByte;
  const bool utf16 =
      guess_.encoding == TextEncoding::Utf16LE || guess_.encoding == TextEncoding::Utf16BE;
  const std::string found = "\"" + path + "\" is " + DescribeEncoding(guess_);
  if (!given) {
    if (!unicode) return true;
    *error = found +
             (guess_.utf8Sequences > 0 ? " (" + std::to_string(guess_.utf8Sequences) +
                                             " multi-byte characters, the first on line " +
                                             std::to_string(guess_.firstUtf8Line) + ")"
                                       : std::string()) +
             "; the conversion reads Windows-1252. Give --input-encoding " +
             (utf16 ? "utf-16" : "utf-8") +
             " to convert it, or --input-encoding windows-1252 to read it as it is.";
    return false;
  }
  // The user's word overrides the guess: even a file with a mark is then read as it is.
  if (*given == TextEncoding::SingleByte) return true;
  if (*given == TextEncoding::Utf8 && utf16) {
    *error = found + ", not UTF-8: give --input-encoding utf-16.";
    return false;
  }
  if (*given != TextEncoding::Utf8 && !utf16) {
    *error = "\"" + path + "\" is not UTF-16: give --input-encoding utf-8 or windows-1252.";
    return false;
  }
  // For UTF-16 the byte order comes from the guess, since the option cannot state it. A file
  // guessed single-byte is still converted when UTF-8 was given.
  return Convert(path, utf16 ? guess_.encoding : TextEncoding::Utf8, error);
}

// An object takes at most one conversion: losses_ is appended to, and keptFd_ is set without
// regard to an earlier descriptor.
bool PreparedInput::Convert(const std::string& path, TextEncoding from, std::string* error) {
  std::string bytes;
  if (!ReadAll(path, &bytes)) return *error = "cannot read \"" + path + "\"", false;
  const std::string text = from == TextEncoding::Utf8
                               ? Utf8FileToCp1252(bytes, &losses_)
                               : Utf16FileToCp1252(bytes, from == TextEncoding::Utf16LE, &losses_);
  const int fd = NewNamedTemporaryFile("t3xfer-input", &temporary_);
  if (fd < 0) {
    return *error = "cannot make a temporary copy of \"" + path +
                    "\" in Windows-1252: " + TemporaryFailure(),
           false;
  }
  const bool written = WriteTemporary(fd, text.data(), text.size(), 0);
  // A write error may show up only at close, so its result counts too. errno is noted only if the
  // writing had succeeded, which keeps the reason of an earlier failure.
  const bool closed = close(fd) == 0;
  if (written && !closed) NoteTemporaryFailure(errno);
  if (!written || !closed) {
    return *error = "cannot write the temporary copy of \"" + path +
                    "\" in Windows-1252: " + TemporaryFailure(),
           false;
  }
  // Must come before KeepOnlyOpen, which may return early and leave this name in use.
  path_ = temporary_;
  converted_ = true;
  KeepOnlyOpen();
  return true;
}

}  // namespace t3xfer
