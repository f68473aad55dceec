// The shared text helpers.
#include "base/Texts.h"

#include <cstring>

#include "base/DecimalText.h"

namespace kx {

namespace {

constexpr char kBlank = ' ';

// Inserts a dash after the first `position` characters; false when the text is shorter or
// the buffer has no room for one more character.
bool InsertDashAt(char* text, int position) {
  // The new length plus the NUL must fit: a text of 255 characters is refused, one of 254 still
  // takes a dash.
  const std::size_t length = std::strlen(text);
  if (position < 0 || length < static_cast<std::size_t>(position) ||
      length + 1 >= kGetFieldBufferSize) {
    return false;
  }
  // The regions overlap, hence memmove; the extra byte carries the NUL along.
  std::memmove(
      text + position + 1, text + position, length - static_cast<std::size_t>(position) + 1);
  text[position] = '-';
  return true;
}

}  // namespace

void TrimLeft(char* text) {
  std::size_t blanks = 0;
  while (text[blanks] == kBlank) ++blanks;
  if (blanks > 0) std::memmove(text, text + blanks, std::strlen(text + blanks) + 1);
}

void TrimRight(char* text) {
  std::size_t length = std::strlen(text);
  while (length > 0 && text[length - 1] == kBlank) --length;
  text[length] = '\0';
}

void StripChar(char* text, char c) {
  char* out = text;
  // The write position never gets ahead of the read position, so no character still to be read is
  // spoiled.
  for (const char* in = text; *in != '\0'; ++in) {
    if (*in != c) *out++ = *in;
  }
  *out = '\0';
}

void RemoveWhitespace(char* text) {
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in) {
    if (std::strchr(" \t\n\v\f\r", *in) == nullptr) *out++ = *in;
  }
  *out = '\0';
}

void PadBlanks(char* text, int width) {
  // A negative width counts as 0 and gives an empty text.
  if (width < 0) width = 0;
  int length = 0;
  while (length < width && text[length] != '\0') ++length;
  for (; length < width; ++length) text[length] = kBlank;
  text[width] = '\0';
}

void InsertDashes(char* text, int first, int second) {
  // The second position counts the first dash: 123456789 with 3 and 6 becomes 123-456789, then
  // 123-45-6789. If the first is refused, the second is not tried.
  if (InsertDashAt(text, first)) InsertDashAt(text, second);
}

void CopyPart(const char* text, std::size_t from, std::size_t count, char* out) {
  // Measuring first makes a start beyond the end give an empty text.
  const std::size_t length = std::strlen(text);
  std::size_t n = 0;
  for (std::size_t i = from; i < length && n < count; ++i) out[n++] = text[i];
  out[n] = '\0';
}

void FirstWord(const char* text, char* out) {
  const char* blank = std::strchr(text, kBlank);
  const std::size_t length = blank ? static_cast<std::size_t>(blank - text) : std::strlen(text);
  CopyPart(text, 0, length < kGetFieldBufferSize ? length : kGetFieldBufferSize - 1, out);
}

void RestAfterFirstWord(const char* text, char* out) {
  const char* blank = std::strchr(text, kBlank);
  // Only one blank is dropped, so further ones stay at the front of the result.
  AppendText(out, out + kGetFieldBufferSize - 1, blank ? blank + 1 : text);
}

void SetFieldText(char* text, const char* result) {
  if (text == result) return;
  // At most 255 characters are taken; memmove allows result to point into text.
  const std::size_t length = strnlen(result, kGetFieldBufferSize - 1);
  std::memmove(text, result, length);
  text[length] = '\0';
}

char* JoinTexts(char* out, const char* a, const char* separator, const char* b) {
  // Each append goes on from the position the one before returned, all under the same bound.
  const char* last = out + kGetFieldBufferSize - 1;
  return AppendText(AppendText(AppendText(out, last, a), last, separator), last, b);
}

}  // namespace kx
