// The extraction file reader. XferLdr opens an extraction file, checks its header and
// chooses the converter from the registration table it is handed; LoadClient reads one client block
// into CltBuff/CltFieldIdx, where the field accessors find each field; CloseXfer releases
// everything. The state is process-wide: one reader at a time.
//
// REQUIRES: a block read by LoadClient stays valid until the next LoadClient or CloseXfer.
#ifndef KX_EXTRACT_READER_H
#define KX_EXTRACT_READER_H

#include <cstdint>
#include <cstdio>

#include "extract/ConverterTable.h"
#include "extract/XferProg.h"

namespace kx {

enum : int {
  kCltFieldIdxSize = 7000,
  kCltBuffSize = 64000,
  kTmpBuffSize = 2560,
  kDataLineStored = 100,  // characters of a data line that LoadClient stores
};

// The results of opening an extraction file. They are the numbers of Xfer_T3's results
// of the same meaning (XFERT3_DONE to XFERT3_VERSION_MISMATCH), which the run returns as
// they are.
constexpr int kXferLdrOpened = 0;
constexpr int kXferLdrNoFile = 1;
constexpr int kXferLdrNoHeader = 2;  // no valid header, or an unknown conversion type
constexpr int kXferLdrOutOfMemory = 3;
constexpr int kXferLdrVersionMismatch = 4;

// Opens the extraction file; one of the kXferLdr results.
int XferLdr(const char* path, ConverterTable converters);
// XferLdr on a file the caller opened for binary reading (a path's file, or bytes in
// memory through fmemopen): the reader owns it from here and closes it, also when the
// result is not kXferLdrOpened. kXferLdrNoFile when file is null.
int XferLdrStream(FILE* file, ConverterTable converters);
// Reads the next client block; false at the end of the file or without a converter.
bool LoadClient();
// Releases the reader's state; safe after any result of XferLdr.
void CloseXfer();

// Reads one physical line: at most `max` characters go to buffer (max + 1 bytes), the
// rest of the line up to and including its line end is skipped. Returns buffer, or null
// at the end of the file.
char* ReadXferLine(char* buffer, int max, FILE* file);

// Number of runs of four or more '#' in the file; 0 when it cannot be opened.
int CountClientMarkers(const char* path);
// The same from the current position of an open file to its end; the file stays open.
int CountClientMarkersStream(FILE* file);

// Puts `converter` in place of the open reader's converter and returns the one it
// replaces: the reader owns the new one until CloseXfer, the caller the old one. Lets a
// test read blocks through a converter of its own.
XferProg* ReplaceConverter(XferProg* converter);

// Reader state reached by the field accessors.
// The XferType of the open extraction file; 0 when none is open.
int GetXferType();
// The open reader's converter; null when none exists.
XferProg* CurrentConverter();
// The current block's lines; null when no file is open.
const char* CltBuff();
// Entry k: the offset in CltBuff of the block's k-th line; null when no file is open.
const uint32_t* CltFieldIdx();
// CltBuff for the accessors that write cleaned texts back.
char* CltBuffWritable();
// The TmpBuff area and its rotation index, reset to 0 at every block.
char* TmpBuffBase();
int& TmpBuffIndex();
// The shared empty text; nobody may write into it.
char* NullBuff();

// What the reader saw besides the fields, for the host's tools that check a file.
// The header line as XferLdr read it ("" before a file is opened or when it had none).
const char* HeaderLine();
// The version part of a header line: from its first upper-case 'V' after the "#{" on;
// null when there is none.
const char* HeaderVersion(const char* header);
// Data lines of the current block (a start line discards those before it).
int BlockLineCount();
// True when the current block ended with its end line ("####"), not at the end of the file
// or early (a full buffer, a line beyond the field sequence).
bool BlockHadEndLine();
// Physical lines of the file read so far, the header included.
long LinesRead();

}  // namespace kx

#endif
