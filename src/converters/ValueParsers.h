// Value parsers shared by the converters' field hooks: provinces, titles, nine-digit
// identification numbers, dates, and the rewriters that join other fields of the block
// (the text and number helpers that every part uses live in base/Texts.h, base/NoCase.h
// and base/Numbers.h). Plain functions without state; texts are field texts (at most 80
// characters, in buffers of at least kGetFieldBufferSize bytes), rewritten in place.
#ifndef KX_CONVERTERS_VALUEPARSERS_H
#define KX_CONVERTERS_VALUEPARSERS_H

#include <cstdint>

namespace kx {

// Keyword that selects the second province code set.
constexpr int kProvinceSecondSetKeyword = 13613;
// Quebec in the first province code set.
constexpr int kProvinceCodeQuebec = 2;

int ProvinceCode(char* text, int keyword);  // upper-cases text in place
int TitleCode(char* text);                  // upper-cases text in place
int32_t ParseNineDigits(const char* text);
void FormatNineDigits(int32_t value, char* out /* OUT: 12 bytes */);
void SplitDate(const char* text, int* day, int* month, int* year /* OUT */);
void FormatDate(int day, int month, int year, char* out /* OUT: at least 16 bytes */);
void AddYearsToDate(char* text, int years);
void JoinUnitToStreet(char* text, int unitField);
void YearEndDate(char* text, const char* prefix);
void JoinFields(char* text, int fieldA, int fieldB);
void AppendField(char* text, int fieldA);

// AddAllFields(first, ..., 9999): sum in cents of the listed fields, saturated to int32.
int32_t AddAllFields(int first, ...);
// Sum in cents of the raw amounts of `count` consecutive fields from `first`, saturated.
int32_t AddFieldRange(int first, int count);

}  // namespace kx

#endif
