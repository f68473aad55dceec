// Text helpers that every part shares: edits in place of a NUL-terminated text (blanks
// trimmed, a character or whitespace removed, padding to a width, dashes inserted), and
// bounded copies and joins into the buffer of a field text. Plain functions without
// state; they read nothing but their arguments.
#ifndef KX_BASE_TEXTS_H
#define KX_BASE_TEXTS_H

#include <cstddef>

namespace kx {

// Bytes of the buffer of a field text (what GetField writes into, a TmpBuff slot): the
// copies and joins below cut their results to fit one.
constexpr int kGetFieldBufferSize = 256;

// Removes leading blanks in place.
void TrimLeft(char* text);
// Removes trailing blanks in place.
void TrimRight(char* text);
// Removes every occurrence of c in place.
void StripChar(char* text, char c);
// Removes every blank, tab, line end, vertical tab and form feed in place.
void RemoveWhitespace(char* text);
// Makes the text exactly width characters long: blanks appended or the rest cut.
void PadBlanks(char* text /* width + 1 bytes */, int width);
// Inserts a dash after the first `first` characters, then one after the first `second`
// of the result; each only when the text is that long and the buffer
// (kGetFieldBufferSize bytes) has room for one more character.
void InsertDashes(char* text, int first, int second);

// Copies at most `count` characters of text from `from` (never past its end) into out.
void CopyPart(const char* text, std::size_t from, std::size_t count, char* out /* OUT */);
// The text up to its first blank (all of it without one), into out (kGetFieldBufferSize
// bytes); an empty result means nothing to copy.
void FirstWord(const char* text, char* out /* OUT */);
// The text after its first blank (all of it without one), into out (kGetFieldBufferSize bytes).
void RestAfterFirstWord(const char* text, char* out /* OUT */);
// Replaces the field text with result, cut to fit kGetFieldBufferSize.
void SetFieldText(char* text, const char* result);
// out := a, separator, b, cut to fit kGetFieldBufferSize; returns the NUL's position.
char* JoinTexts(char* out /* OUT: kGetFieldBufferSize bytes */, const char* a,
                const char* separator, const char* b);

}  // namespace kx

#endif
