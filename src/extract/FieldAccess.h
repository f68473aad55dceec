// Field access and cleaning. Every source field reaches the converters and the mapping
// through these accessors: by field number, cleaned by one fixed set of rules, optionally
// passed through the converter's FieldHook, as text, whole number or cents, or only as an
// answer whether it holds data. They work on the block that LoadClient read last and
// allocate nothing.
//
// A text returned by FieldText/RawFieldText lives in a TmpBuff slot: valid until nine
// further slots are handed out or the next block is read. NullBuff must never be written.
#ifndef KX_EXTRACT_FIELDACCESS_H
#define KX_EXTRACT_FIELDACCESS_H

#include <cstdint>

// Ends every list of field numbers; reads as a field without data.
constexpr int FIELD_LIST_END = 9999;

enum class NumMode { Whole, Cents };

bool RawField(int field, char* buffer /* OUT: at least 81 bytes */);
bool GetField(int field, char* buffer /* OUT: at least 256 bytes */);
const char* FieldText(int field);
const char* RawFieldText(int field);
int FieldInt(int field);
int FieldAmount(int field);
int RawFieldAmount(int field);
int HasFieldLine(int field);
bool HasData(int field);
// AnyData(first, ..., 9999): at least one of the fields has data.
bool AnyData(int first, ...);

void CleanField(char* text);
// Saturates at the int32 range; NaN gives 0.
int TextToNum(const char* text, NumMode mode);
void CentsToText(int cents, char* buffer /* OUT: at least 13 bytes */);
void TrimLeft(char* text);
void TrimRight(char* text);
void StripChar(char* text, char c);
void PadBlanks(char* text, int width);
void PrintError(const char* text);
char* NextTmpBuff();

#endif
