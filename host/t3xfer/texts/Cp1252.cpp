/*
 * Converts between Windows-1252 and UTF-8, with the Unicode code point as the meeting form of both
 * directions. Towards UTF-8 each byte is looked up and its code point encoded; towards
 * Windows-1252 one sequence at a time is decoded and its byte searched for in the same table.
 * Failure to decode is an ordinary result that callers turn into a fallback or a recorded loss.
 * The round trip is not exact for undefined bytes: 0x81 becomes U+FFFD, which comes back as '?'.
 */
#include "texts/Cp1252.h"

#include <cstdio>

namespace t3xfer {
namespace {

// Bytes 0x80 to 0x9F of Windows-1252; 0 marks the five undefined ones. Every other byte
// is the code point of the same value.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};
constexpr unsigned char kFirstHighControl = 0x80;
constexpr unsigned char kLastHighControl = 0x9F;
constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;
constexpr char kNoForm = '?';

// Continuation bytes have 10 as their top two bits: 0xA9 passes, 0xE9 does not.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

char32_t Cp1252ToCodePoint(unsigned char byte) {
  if (byte < kFirstHighControl || byte > kLastHighControl) return byte;
  // Byte 0x92 takes entry 18, which is U+2019.
  const char16_t mapped = kHighControls[byte - kFirstHighControl];
  return mapped != 0 ? mapped : kReplacementCharacter;
}

bool CodePointToCp1252(char32_t codePoint, unsigned char* byte) {
  // Code points 0x80 to 0x9F are kept out of this shortcut: written as their own value, U+0092
  // would read back as U+2019. They go to the table, which lacks them, and so have no byte.
  if (codePoint < kFirstHighControl || (codePoint > kLastHighControl && codePoint <= 0xFF)) {
    *byte = static_cast<unsigned char>(codePoint);
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] != 0 && kHighControls[i] == codePoint) {
      *byte = static_cast<unsigned char>(kFirstHighControl + i);
      return true;
    }
  }
  return false;
}

void AppendUtf8(char32_t c, std::string* out) {
  // Replaced before the length is chosen, so the substitute is encoded as its own three bytes, EF
  // BF BD.
  if (c > kLastCodePoint || (c >= kFirstSurrogate && c <= kLastSurrogate))
    c = kReplacementCharacter;
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC splits into 2, 0x02 and 0x2C, giving E2 82 AC.
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) AppendUtf8(Cp1252ToCodePoint(static_cast<unsigned char>(c)), &out);
  return out;
}

bool DecodeUtf8(std::string_view text, size_t pos, char32_t* codePoint, size_t* length) {
  // The caller must keep pos below text.size(). Both outputs get their failure values first, so
  // every early return leaves the raw byte and length 1.
  const auto lead = static_cast<unsigned char>(text[pos]);
  *codePoint = lead;
  *length = 1;
  if (lead < 0x80) return true;
  size_t extra = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only values past U+10FFFF,
  // so they fall through to the refusal.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, value = lead & 0x07, minimum = 0x10000;
  } else {
    return false;
  }
  if (pos + extra >= text.size()) return false;  // the sequence is cut
  for (size_t i = 1; i <= extra; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if (!IsContinuation(next)) return false;
    value = (value << 6) | (next & 0x3F);
  }
  // The minimum catches overlong forms the lead byte does not show: E0 80 AF decodes to 0x2F,
  // below 0x800.
  if (value < minimum || value > kLastCodePoint ||
      (value >= kFirstSurrogate && value <= kLastSurrogate)) {
    return false;
  }
  *codePoint = value;
  *length = extra + 1;
  return true;
}

std::string SystemNameToUtf8(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size();) {
    char32_t codePoint = 0;
    size_t length = 0;
    // One bad sequence makes the whole name Windows-1252, including parts already decoded, so the
    // two readings are never mixed in one name.
    if (!DecodeUtf8(bytes, at, &codePoint, &length)) return Cp1252ToUtf8(bytes);
    at += length;
  }
  return std::string(bytes);
}

std::string Utf8ToCp1252(std::string_view text, std::vector<Utf8Loss>* losses) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    char32_t c = 0;
    size_t length = 1;
    // Only the one byte is consumed, so decoding resumes at the next byte and a valid character
    // right after a stray one is still recognised.
    if (!DecodeUtf8(text, pos, &c, &length)) {
      out.push_back(text[pos]);
      if (losses != nullptr) losses->push_back({pos, static_cast<unsigned char>(text[pos]), true});
      ++pos;
      continue;
    }
    unsigned char byte = 0;
    if (CodePointToCp1252(c, &byte)) {
      out.push_back(static_cast<char>(byte));
    } else {
      out.push_back(kNoForm);
      if (losses != nullptr) losses->push_back({pos, c, false});
    }
    pos += length;
  }
  return out;
}

std::string CodePointName(char32_t codePoint) {
  // Room enough for any 32-bit value: "U+", eight digits and the terminator take 11.
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
  return name;
}

}  // namespace t3xfer
