// The character set of an extraction file. The library reads single-byte text
// (Windows-1252) and converts nothing, so a file saved as UTF-8 or UTF-16 would be stored
// garbled, or refused for its byte-order mark. check and convert recognise such a file
// and refuse it unless --input-encoding says what it is; a Unicode file is then
// converted to Windows-1252 in a temporary copy that the library reads instead.
#ifndef T3XFER_INPUTENCODING_H
#define T3XFER_INPUTENCODING_H

#include <optional>
#include <string>
#include <vector>

namespace t3xfer {

enum class TextEncoding { SingleByte, Utf8, Utf16LE, Utf16BE };

// What the bytes of a file look like.
struct EncodingGuess {
  TextEncoding encoding = TextEncoding::SingleByte;
  bool byteOrderMark = false;  // the file begins with one (UTF-8 or UTF-16)
  long utf8Sequences = 0;      // valid multi-byte UTF-8 sequences
  long otherHighBytes = 0;     // bytes above 127 that are not part of one
  long firstUtf8Line = 0;      // line (counted by LF, from 1) of the first such sequence
};

// Reads the file: UTF-16 by its byte-order mark or by NUL bytes beside the header's '#';
// UTF-8 by its byte-order mark, or when it holds multi-byte sequences and they outnumber
// the bytes that are not UTF-8. Everything else is single-byte text.
EncodingGuess GuessEncoding(const std::string& path);

// "UTF-8", "UTF-8 with a byte-order mark", "UTF-16" ...
std::string DescribeEncoding(const EncodingGuess& guess);

// The values of --input-encoding ("utf-8", "utf-16", "windows-1252", any case); nothing
// for another text.
std::optional<TextEncoding> ParseInputEncoding(const std::string& text);
// Said of a value ParseInputEncoding does not know.
inline constexpr const char* kInputEncodingRefused =
    "--input-encoding takes utf-8, utf-16 or windows-1252";

// A character that has no Windows-1252 form, written as '?', or a byte that was not of
// the encoding, kept as it is.
struct EncodingLoss {
  long line = 0;  // counted by LF, from 1
  char32_t codePoint = 0;
  bool invalid = false;  // not a character of the encoding at all
};

// "line 7: U+4E2D has no Windows-1252 form, written as '?'" (ASCII only, so that it can
// stand among the host's single-byte texts).
std::string DescribeLoss(const EncodingLoss& loss);

// What a conversion of the file named path lost, for the person running it: a count,
// then the first `shown` losses one a line, then how many more; nothing when none.
std::vector<std::string> SummarizeLosses(const std::string& path,
                                         const std::vector<EncodingLoss>& losses, size_t shown);

// The extraction file as the library is to read it: the file itself, or a temporary
// copy converted to Windows-1252, removed when this object goes. The copy holds the
// clients' data: where the system lets a file be opened by its descriptor
// (/proc/self/fd), its name is removed at once and Path() names the descriptor, so that
// a process ended by a signal leaves no copy behind.
class PreparedInput {
 public:
  PreparedInput() = default;
  ~PreparedInput();
  PreparedInput(const PreparedInput&) = delete;
  PreparedInput& operator=(const PreparedInput&) = delete;

  // Decides from the file and the option (nullopt: not given). False with *error set
  // when the file is Unicode and no option was given, or the option does not fit the file,
  // or the copy cannot be written; the message says how to go on.
  bool Prepare(const std::string& path, std::optional<TextEncoding> given,
               std::string* error /* OUT */);

  // The path the library reads.
  const std::string& Path() const { return path_; }
  // True when Path() is a converted copy.
  bool Converted() const { return converted_; }
  const EncodingGuess& Guess() const { return guess_; }
  // What the conversion could not carry over, in file order.
  const std::vector<EncodingLoss>& Losses() const { return losses_; }

 private:
  bool Convert(const std::string& path, TextEncoding from, std::string* error);
  // Opens the written copy, removes its name and reads it through the descriptor.
  void KeepOnlyOpen();

  std::string path_;
  std::string temporary_;  // the copy's name while it has one
  int keptFd_ = -1;        // the copy, open, once its name is removed
  bool converted_ = false;
  EncodingGuess guess_;
  std::vector<EncodingLoss> losses_;
};

}  // namespace t3xfer

#endif
