// The value parsers that read other fields of the current client block: joining a unit,
// a second name field or a suffix to a field text, and summing the amounts of fields.
// Other fields are read raw (no field hook), except the HasData tests.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/Diagnostics.h"
#include "base/Numbers.h"
#include "base/Texts.h"
#include "converters/ValueParsers.h"
#include "extract/FieldAccess.h"

namespace kx {

namespace {

// A list of fields may hold this many numbers after its first before 9999 must follow.
constexpr int kFieldListBound = 26;
constexpr char kApartmentMarker[] = "Apt ";

// Amount in cents of one field read raw; 0 without data.
int64_t RawAmountOf(int field) {
  char text[kGetFieldBufferSize];
  if (!RawField(field, text)) return 0;
  return TextToNum(text, NumMode::Cents);
}

}  // namespace

void JoinUnitToStreet(char* text, int unitField) {
  const char* unit = RawFieldText(unitField);
  if (*unit == '\0') return;
  // The marker is dropped where it stands in front of the unit number; a marker further
  // into the text is kept, so that no other part of the unit is lost.
  const std::size_t markerLength = std::strlen(kApartmentMarker);
  if (std::strncmp(unit, kApartmentMarker, markerLength) == 0) unit += markerLength;
  char result[kGetFieldBufferSize];
  JoinTexts(result, unit, "-", text);
  SetFieldText(text, result);
}

void JoinFields(char* text, int fieldA, int fieldB) {
  if (!HasData(fieldA)) return;
  char result[kGetFieldBufferSize];
  const char* b = RawFieldText(fieldB);
  JoinTexts(result, RawFieldText(fieldA), " ", b);
  SetFieldText(text, result);
}

void AppendField(char* text, int fieldA) {
  if (!HasData(fieldA)) return;
  char result[kGetFieldBufferSize];
  JoinTexts(result, text, " ", RawFieldText(fieldA));
  SetFieldText(text, result);
}

int32_t AddAllFields(int first, ...) {
  // A list that begins with its end marker is empty; nothing further may be read.
  if (first == kFieldListEnd) return 0;
  int64_t sum = RawAmountOf(first);
  int second = kFieldListEnd;
  va_list fields;
  va_start(fields, first);
  for (int listed = 1;; ++listed) {
    const int field = va_arg(fields, int);
    if (field == kFieldListEnd) break;
    if (listed == 1) second = field;
    sum += RawAmountOf(field);
    if (listed > kFieldListBound) {
      // No 9999 within the bound: the list is cut here rather than read past its end.
      Diagnostic("Missing sentinal in AddAllFields, first field = %d \n", second);
      break;
    }
  }
  va_end(fields);
  return SaturateToInt32(sum);
}

int32_t AddFieldRange(int first, int count) {
  int64_t sum = 0;
  for (int i = 0; i < count; ++i) sum += RawAmountOf(first + i);
  return SaturateToInt32(sum);
}

}  // namespace kx
