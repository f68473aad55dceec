// What the conversion drops of a client block, told from the scan of the block: the
// fields whose text is longer than field access keeps (the library says only "Data
// truncated in RawField", without naming the field), and the fields that hold data but
// that no part of the conversion reads. check and convert add the first beside the
// library's line; the reports list the second (ScannedBlock::unread).
#ifndef T3XFER_DROPPEDFIELDS_H
#define T3XFER_DROPPEDFIELDS_H

#include <string>

#include "scan/BlockOutcome.h"
#include "scan/BlockWarnings.h"
#include "scan/ExtractScan.h"
#include "scan/SourceField.h"

namespace t3xfer {

// "field 1443 (line 2201) holds 95 characters: the conversion keeps the first 80
// ("..."), and loses "..."": one of the block's overLong fields (text: Windows-1252).
std::string CutFieldLine(const SourceField& field);

// Puts a line naming each of the block's over-long fields after the last of the
// library's "Data truncated in RawField" lines in outcome->lines; nothing when the
// library printed none for the block.
void ExplainTruncation(const ScannedBlock& block, BlockOutcome* outcome /* IN/OUT */);

}  // namespace t3xfer

#endif
