// Comparisons of texts that ignore the case of ASCII letters, shared by the reader (the
// header's version), the converter selection (the type code), the field cleaning (the
// texts that read as no data), the converters' words, the table manager's names and the
// account table's source accounts. Only ASCII letters fold, whatever locale the host has
// set, so the extraction file reads the same on every machine.
#ifndef KX_BASE_NOCASE_H
#define KX_BASE_NOCASE_H

namespace kx {

// The upper-case form of an ASCII letter; any other byte unchanged.
inline char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when the two texts are equal, ignoring case.
inline bool EqualNoCase(const char* a, const char* b) {
  for (; *a != '\0' && AsciiUpper(*a) == AsciiUpper(*b); ++a, ++b) {
  }
  return AsciiUpper(*a) == AsciiUpper(*b);
}

// True when text begins with prefix, ignoring case.
inline bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (AsciiUpper(*text) != AsciiUpper(*prefix)) return false;
  }
  return true;
}

// True when text is the beginning of word (or all of it), ignoring case.
inline bool IsPrefixOfNoCase(const char* text, const char* word) {
  return StartsWithNoCase(word, text);
}

// Puts the ASCII letters of text into upper case, in place.
inline void UpperCaseAscii(char* text) {
  for (; *text != '\0'; ++text) *text = AsciiUpper(*text);
}

}  // namespace kx

#endif
