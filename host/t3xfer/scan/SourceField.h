// One line of a client block as the conversion library stored it: its field number, its
// line in the extraction file and its text. The scan of a file names with it the fields
// that hold data but that no part of the conversion reads, and the fields it reads that
// are longer than it keeps; the reports list them.
#ifndef T3XFER_SOURCEFIELD_H
#define T3XFER_SOURCEFIELD_H

#include <string>

namespace t3xfer {

struct SourceField {
  int field = 0;     // its number in the common field numbering
  long line = 0;     // its physical line in the file, from 1
  std::string text;  // as the library stored it (leading blanks removed, at most 100
                     // characters), cleaned for a field nothing reads

  bool operator==(const SourceField&) const = default;
};

}  // namespace t3xfer

#endif
