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

#include "base/Texts.h"

namespace kx {

// Ends every list of field numbers; reads as a field without data.
constexpr int kFieldListEnd = 9999;
// Bytes of a buffer given to RawField (one given to GetField has kGetFieldBufferSize,
// as a TmpBuff slot has).
constexpr int kRawFieldBufferSize = 81;

// The line RawField prints (with a line end) when a field's text is longer than the
// kRawFieldBufferSize - 1 characters it keeps.
inline constexpr char kTruncatedFieldLine[] = "Data truncated in RawField";

// The field's text, cleaned (and written back cleaned, at most 80 characters); true when
// it has data. An invalid field number prints a message and reads as without data.
bool RawField(int field, char* buffer /* OUT: kRawFieldBufferSize bytes */);
// RawField, then the converter's FieldHook, then cleaned again; true when it has data.
bool GetField(int field, char* buffer /* OUT: kGetFieldBufferSize bytes */);
// GetField into the next TmpBuff slot; NullBuff for a field without data.
const char* FieldText(int field);
// RawField into the next TmpBuff slot; NullBuff for a field without data.
const char* RawFieldText(int field);
// The field read through GetField as a whole number; 0 without data.
int FieldInt(int field);
// The field read through GetField as an amount in cents; 0 without data.
int FieldAmount(int field);
// The field read through RawField as an amount in cents; 0 without data.
int RawFieldAmount(int field);
// The field's offset in CltBuff when the block holds a line for it (even an empty one);
// otherwise the converter's FieldHook is asked with a null text, and the result is 0.
int HasFieldLine(int field);
// True when the field has data once read through GetField.
bool HasData(int field);
// AnyData(first, ..., 9999): at least one of the fields has data.
bool AnyData(int first, ...);

// Applies the cleaning rules in place: markup, blanks, a final tab, texts that mean none.
void CleanField(char* text);
// The next 256-byte TmpBuff slot, in rotation over nine slots.
char* NextTmpBuff();

}  // namespace kx

#endif
