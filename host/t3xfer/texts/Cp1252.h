// The host's single-byte text (Windows-1252) and Unicode: the code point of each byte,
// UTF-8 for people and for the report files, and back from UTF-8 for extraction files
// that were saved as UTF-8. Pure functions on bytes; no locale is consulted.
#ifndef T3XFER_CP1252_H
#define T3XFER_CP1252_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace t3xfer {

// Stands for a byte or a character that has no form on the other side.
constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point of a Windows-1252 byte; kReplacementCharacter for the five bytes the
// code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D).
char32_t Cp1252ToCodePoint(unsigned char byte);

// The Windows-1252 byte of a code point; false when the code page has none.
bool CodePointToCp1252(char32_t codePoint, unsigned char* byte /* OUT */);

// Appends the UTF-8 form of a code point (a surrogate or a value above U+10FFFF is
// appended as U+FFFD).
void AppendUtf8(char32_t codePoint, std::string* out /* IN/OUT */);

// The Windows-1252 text as UTF-8; undefined bytes become U+FFFD.
std::string Cp1252ToUtf8(std::string_view text);

// Decodes the UTF-8 sequence that starts at text[pos]: its code point and its length in
// bytes. An invalid sequence (stray continuation byte, overlong form, surrogate, cut
// sequence, value above U+10FFFF) gives length 1 and false.
bool DecodeUtf8(std::string_view text, size_t pos, char32_t* codePoint /* OUT */,
                size_t* length /* OUT */);

// A name from the operating system (a file name given on the command line) as UTF-8:
// as it is when it is UTF-8, read as Windows-1252 otherwise.
std::string SystemNameToUtf8(std::string_view bytes);

// What a UTF-8 text lost on its way to Windows-1252: a character without a form there
// (written as '?'), or a byte that is not UTF-8 (kept as it is).
struct Utf8Loss {
  size_t offset = 0;         // byte offset of the character in the UTF-8 text
  char32_t codePoint = 0;    // the character; for an invalid byte, the byte's value
  bool invalidByte = false;  // true: not a UTF-8 sequence at all
};

// The UTF-8 text as Windows-1252. Characters the code page lacks become '?', bytes that
// are not UTF-8 are kept as they are; each is appended to *losses when it is not null.
std::string Utf8ToCp1252(std::string_view text,
                         std::vector<Utf8Loss>* losses /* OUT, may be null */);

// "U+00E9" for a code point, as messages name characters.
std::string CodePointName(char32_t codePoint);

}  // namespace t3xfer

#endif
