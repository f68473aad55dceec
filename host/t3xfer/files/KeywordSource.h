// The keyword source table (.tsv) from which keyword files are built: one keyword a line
// with its group, value type, data type, class and an optional display name. The parser
// checks every line and names the first bad one; nothing is written for a bad table.
#ifndef T3XFER_KEYWORDSOURCE_H
#define T3XFER_KEYWORDSOURCE_H

#include <istream>
#include <string>

#include "files/KeywordRecord.h"

namespace t3xfer {

// Parses a table into a keyword file sorted by keyword (as signed 16-bit numbers). False
// with *error "line N: ..." for the first bad line.
bool ParseKeywordSource(std::istream& in, KeywordFile* file /* OUT */,
                        std::string* error /* OUT */);

// True when the text reads as a keyword source table: its first line that is neither
// empty nor a comment is a keyword line the parser takes, or it has no such line and its
// first line is a comment that holds a tab (the table's heading). Reads no further.
bool LooksLikeKeywordSource(std::istream& in);

// Builds the keyword file `out` from the table `source`. False with *error set, and no
// output file, when the table is bad or a file cannot be read or written.
bool BuildKeywordFile(const std::string& source, const std::string& out,
                      std::string* error /* OUT */);

}  // namespace t3xfer

#endif
