#include "extract/FieldAccess.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "base/DecimalText.h"
#include "base/Diagnostics.h"
#include "base/NoCase.h"
#include "base/Numbers.h"
#include "extract/Reader.h"

namespace kx {

namespace {

constexpr int kFieldTextMax = RAW_FIELD_BUFFER_SIZE - 1;  // characters of a field kept by RawField
constexpr int kNumberTextMax = 83;                        // characters of a text TextToNum looks at
constexpr int kAnyDataSentinelReach = 26;
constexpr int kTmpSlotSize = GET_FIELD_BUFFER_SIZE;
constexpr int kTmpRotationLimit = 2303;
constexpr char kBlank = ' ';
constexpr char kNoBreakSpace = static_cast<char>(160);
constexpr const char* kMarkupOpen = "<@";
constexpr const char* kMarkupClose = "/@>";

// Texts that read as no data: exactly ".", "/  /", "-   -" or "(   )   -"; "NIL", "_", ","
// or "0" ignoring case; or beginning, ignoring case, with one of these.
constexpr const char* kEmptyPrefixNoCase[] = {"__", "DD-MM-", "DD/MM/", "###-", "????"};

// Removes every "<@ ... /@>" span; an unclosed "<@" cuts the text there.
void RemoveMarkup(char* text) {
  char* open = strstr(text, kMarkupOpen);
  while (open != nullptr) {
    char* close = strstr(open, kMarkupClose);
    if (close == nullptr) {
      *open = '\0';
      return;
    }
    const char* rest = close + strlen(kMarkupClose);
    memmove(open, rest, strlen(rest) + 1);
    open = strstr(open, kMarkupOpen);
  }
}

// The text of `length` (at least 1) characters is one that means no data. Each such
// text has a first character of its own, so the first character picks the one comparison.
bool ReadsAsEmpty(const char* text, size_t length) {
  auto is = [&](const char* exact, size_t n) { return length == n && memcmp(text, exact, n) == 0; };
  switch (AsciiUpper(text[0])) {
    case '.':
    case ',':
    case '0': return length == 1;
    case '/': return is("/  /", 4);
    case '-': return is("-   -", 5);
    case '(': return is("(   )   -", 9);
    case 'N': return length == 3 && EqualNoCase(text, "NIL");
    case '_': return length == 1 || StartsWithNoCase(text, kEmptyPrefixNoCase[0]);
    case 'D':
      return StartsWithNoCase(text, kEmptyPrefixNoCase[1]) ||
             StartsWithNoCase(text, kEmptyPrefixNoCase[2]);
    case '#': return StartsWithNoCase(text, kEmptyPrefixNoCase[3]);
    case '?': return StartsWithNoCase(text, kEmptyPrefixNoCase[4]);
    default: return false;
  }
}

// CleanField on a text of `length` characters, in one pass over it; the cleaned length.
// The markup is looked for only when the text holds a '<'.
size_t CleanText(char* text, size_t length) {
  if (length == 0) return 0;
  if (memchr(text, '<', length) != nullptr) {
    RemoveMarkup(text);
    length = strlen(text);
  }
  size_t lead = 0;
  while (lead < length && text[lead] == kBlank) ++lead;
  size_t end = length;
  while (end > lead && text[end - 1] == kBlank) --end;
  if (end > lead && text[end - 1] == '\t') --end;
  const size_t cleaned = end - lead;
  if (lead > 0) memmove(text, text + lead, cleaned);
  text[cleaned] = '\0';
  if (cleaned > 0 && ReadsAsEmpty(text, cleaned)) {
    text[0] = '\0';
    return 0;
  }
  return cleaned;
}

// "(1,234.56)" style negatives: the '(' becomes '-' when only digits, commas and points
// stand between the parentheses.
void NegateParenthesised(char* text) {
  const size_t length = strlen(text);
  if (length < 2 || text[0] != '(' || text[length - 1] != ')') return;
  for (size_t i = 1; i + 1 < length; ++i) {
    const char c = text[i];
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != ',' && c != '.') return;
  }
  text[0] = '-';
}

// Cents of a plain decimal text, an optional sign, 1 to 12 digits, and a point with at
// most two decimals, read exactly; false for any other text. For such a text the reading
// through strtod below gives the same cents: the product is within a hundredth of the
// whole number of cents, which the rounding then gives.
bool PlainCents(const char* text, int* cents /* OUT */) {
  constexpr int kMaxWholeDigits = 12;
  const char* p = text;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int64_t value = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
    if (digits == kMaxWholeDigits) return false;
    value = value * 10 + (*p - '0');
  }
  if (digits == 0) return false;
  int decimals = 0;
  value *= CENTS_PER_UNIT;
  if (*p == '.') {
    for (++p; *p >= '0' && *p <= '9' && decimals < 2; ++p, ++decimals)
      value += (*p - '0') * (decimals == 0 ? 10 : 1);
  }
  if (*p != '\0') return false;
  *cents = SaturateToInt32(negative ? -value : value);
  return true;
}

// Cents of a decimal text, rounded half away from zero; NaN gives 0.
int CentsOf(const char* text) {
  int cents = 0;
  if (PlainCents(text, &cents)) return cents;
  const double product = strtod(text, nullptr) * 100.0;
  return SaturateToInt32(product >= 0 ? product + 0.5 : product - 0.5);
}

}  // namespace

void CleanField(char* text) {
  if (text[0] != '\0') CleanText(text, strlen(text));
}

bool RawField(int field, char* buffer) {
  buffer[0] = '\0';
  if (field == FIELD_LIST_END) return false;
  if (static_cast<unsigned>(field) > static_cast<unsigned>(CLT_FIELD_IDX_SIZE)) {
    Diagnostic(
        "Invalid FieldNum %d in RawField CLT_FIELD_IDX_SIZE=%d\n", field, CLT_FIELD_IDX_SIZE);
    return false;
  }
  const XferProg* converter = CurrentConverter();
  const uint32_t* index = CltFieldIdx();
  char* block = CltBuffWritable();
  if (converter == nullptr || index == nullptr || block == nullptr) return false;
  const uint32_t line = converter->FieldLineNo(static_cast<uint32_t>(field));
  if (line == 0 || line >= static_cast<uint32_t>(CLT_FIELD_IDX_SIZE) || index[line] == 0)
    return false;
  char* stored = block + index[line];
  if (stored[0] == '\0') return false;
  size_t length = strnlen(stored, kFieldTextMax + 1);
  if (length > static_cast<size_t>(kFieldTextMax)) {
    Diagnostic("%s\n", TRUNCATED_FIELD_LINE);
    stored[kFieldTextMax] = '\0';
    length = kFieldTextMax;
  }
  memcpy(buffer, stored, length + 1);
  // Cleaning only removes characters: a text of the same length is unchanged, and a
  // shorter one fits back where it was read.
  const size_t cleaned = CleanText(buffer, length);
  if (cleaned != length) memcpy(stored, buffer, cleaned + 1);
  return cleaned != 0;
}

bool GetField(int field, char* buffer) {
  RawField(field, buffer);
  if (XferProg* converter = CurrentConverter()) converter->FieldHook(field, buffer);
  CleanField(buffer);
  return buffer[0] != '\0';
}

const char* FieldText(int field) {
  char* slot = NextTmpBuff();
  return GetField(field, slot) ? slot : NullBuff();
}

const char* RawFieldText(int field) {
  char* slot = NextTmpBuff();
  return RawField(field, slot) ? slot : NullBuff();
}

int FieldInt(int field) {
  char text[GET_FIELD_BUFFER_SIZE];
  return GetField(field, text) ? TextToNum(text, NumMode::Whole) : 0;
}

int FieldAmount(int field) {
  char text[GET_FIELD_BUFFER_SIZE];
  return GetField(field, text) ? TextToNum(text, NumMode::Cents) : 0;
}

int RawFieldAmount(int field) {
  char text[RAW_FIELD_BUFFER_SIZE];
  return RawField(field, text) ? TextToNum(text, NumMode::Cents) : 0;
}

int HasFieldLine(int field) {
  XferProg* converter = CurrentConverter();
  const uint32_t* index = CltFieldIdx();
  if (converter == nullptr) return 0;
  const uint32_t line = converter->FieldLineNo(static_cast<uint32_t>(field));
  if (index != nullptr && line != 0 && line < static_cast<uint32_t>(CLT_FIELD_IDX_SIZE) &&
      index[line] != 0)
    return static_cast<int>(index[line]);
  converter->FieldHook(field, nullptr);
  return 0;
}

bool HasData(int field) { return AnyData(field, FIELD_LIST_END); }

bool AnyData(int first, ...) {
  char text[GET_FIELD_BUFFER_SIZE];
  const bool firstHasData = GetField(first, text);
  va_list fields;
  va_start(fields, first);
  const int second = va_arg(fields, int);
  int position = 1;
  for (int field = second; field != FIELD_LIST_END; field = va_arg(fields, int), ++position) {
    if (GetField(field, text)) {
      va_end(fields);
      return true;
    }
    if (position > kAnyDataSentinelReach)
      Diagnostic("Missing sentinal in AnyData, first field = %d \n", second);
  }
  va_end(fields);
  return firstHasData;
}

int TextToNum(const char* text, NumMode mode) {
  char copy[kNumberTextMax + 1];
  const size_t length = strnlen(text, kNumberTextMax);
  memcpy(copy, text, length);
  copy[length] = '\0';
  StripChar(copy, ',');
  StripChar(copy, kNoBreakSpace);
  NegateParenthesised(copy);
  if (mode == NumMode::Whole) return WholeValue(copy);
  return CentsOf(copy);
}

void CentsToText(int cents, char* buffer) {
  constexpr int kCentsDigits = 2;
  const long long value = cents;
  const unsigned long long magnitude = static_cast<unsigned long long>(value < 0 ? -value : value);
  char digits[24];
  const size_t length =
      static_cast<size_t>(WriteDigits(digits, magnitude, kCentsDigits + 1) - digits);
  const size_t whole = length - kCentsDigits;
  char* at = buffer;
  if (cents < 0) *at++ = '-';
  memcpy(at, digits, whole);
  at += whole;
  *at++ = '.';
  memcpy(at, digits + whole, kCentsDigits + 1);  // the cents and the NUL
}

void TrimLeft(char* text) {
  size_t blanks = 0;
  while (text[blanks] == kBlank) ++blanks;
  if (blanks > 0) memmove(text, text + blanks, strlen(text + blanks) + 1);
}

void TrimRight(char* text) {
  size_t length = strlen(text);
  while (length > 0 && text[length - 1] == kBlank) --length;
  text[length] = '\0';
}

void StripChar(char* text, char c) {
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in) {
    if (*in != c) *out++ = *in;
  }
  *out = '\0';
}

void PadBlanks(char* text, int width) {
  if (width < 0) width = 0;
  int length = 0;
  while (length < width && text[length] != '\0') ++length;
  for (; length < width; ++length) text[length] = kBlank;
  text[width] = '\0';
}

void PrintError(const char* text) { Diagnostic("\nERROR %s \n", text); }

// Hands out the 256-byte slots at offsets 256, 512, ..., 2048, 0 in rotation.
char* NextTmpBuff() {
  int& index = TmpBuffIndex();
  index += kTmpSlotSize;
  if (index >= kTmpRotationLimit) index = 0;
  return TmpBuffBase() + index;
}

}  // namespace kx
