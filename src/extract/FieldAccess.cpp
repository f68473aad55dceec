#include "extract/FieldAccess.h"

#include <cstdarg>
#include <cstring>

#include "base/Diagnostics.h"
#include "base/NoCase.h"
#include "base/Numbers.h"
#include "extract/Reader.h"

namespace kx {

namespace {

constexpr int kFieldTextMax = kRawFieldBufferSize - 1;  // characters of a field kept by RawField
constexpr int kAnyDataSentinelReach = 26;
constexpr int kTmpSlotSize = kGetFieldBufferSize;
constexpr int kTmpRotationLimit = 2303;
constexpr char kBlank = ' ';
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

}  // namespace

void CleanField(char* text) {
  if (text[0] != '\0') CleanText(text, strlen(text));
}

bool RawField(int field, char* buffer) {
  buffer[0] = '\0';
  if (field == kFieldListEnd) return false;
  if (static_cast<unsigned>(field) > static_cast<unsigned>(kCltFieldIdxSize)) {
    Diagnostic("Invalid FieldNum %d in RawField CLT_FIELD_IDX_SIZE=%d\n", field, kCltFieldIdxSize);
    return false;
  }
  const XferProg* converter = CurrentConverter();
  const uint32_t* index = CltFieldIdx();
  char* block = CltBuffWritable();
  if (converter == nullptr || index == nullptr || block == nullptr) return false;
  const uint32_t line = converter->FieldLineNo(static_cast<uint32_t>(field));
  if (line == 0 || line >= static_cast<uint32_t>(kCltFieldIdxSize) || index[line] == 0)
    return false;
  char* stored = block + index[line];
  if (stored[0] == '\0') return false;
  size_t length = strnlen(stored, kFieldTextMax + 1);
  if (length > static_cast<size_t>(kFieldTextMax)) {
    Diagnostic("%s\n", kTruncatedFieldLine);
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
  char text[kGetFieldBufferSize];
  return GetField(field, text) ? TextToNum(text, NumMode::Whole) : 0;
}

int FieldAmount(int field) {
  char text[kGetFieldBufferSize];
  return GetField(field, text) ? TextToNum(text, NumMode::Cents) : 0;
}

int RawFieldAmount(int field) {
  char text[kRawFieldBufferSize];
  return RawField(field, text) ? TextToNum(text, NumMode::Cents) : 0;
}

int HasFieldLine(int field) {
  XferProg* converter = CurrentConverter();
  const uint32_t* index = CltFieldIdx();
  if (converter == nullptr) return 0;
  const uint32_t line = converter->FieldLineNo(static_cast<uint32_t>(field));
  if (index != nullptr && line != 0 && line < static_cast<uint32_t>(kCltFieldIdxSize) &&
      index[line] != 0)
    return static_cast<int>(index[line]);
  converter->FieldHook(field, nullptr);
  return 0;
}

bool HasData(int field) { return AnyData(field, kFieldListEnd); }

bool AnyData(int first, ...) {
  char text[kGetFieldBufferSize];
  const bool firstHasData = GetField(first, text);
  va_list fields;
  va_start(fields, first);
  const int second = va_arg(fields, int);
  int position = 1;
  for (int field = second; field != kFieldListEnd; field = va_arg(fields, int), ++position) {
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

// Hands out the 256-byte slots at offsets 256, 512, ..., 2048, 0 in rotation.
char* NextTmpBuff() {
  int& index = TmpBuffIndex();
  index += kTmpSlotSize;
  if (index >= kTmpRotationLimit) index = 0;
  return TmpBuffBase() + index;
}

}  // namespace kx
