// The client image of each storing step: a fresh TableMgr, filled by MapClient for step 1
// and left empty for steps 2 and 3, serialised by a TableAccum with flag 1. The bytes are
// copied out so that the TableMgr and its accumulator are released at once.
#ifndef KX_STORAGE_CLIENTIMAGE_H
#define KX_STORAGE_CLIENTIMAGE_H

#include <cstdint>
#include <vector>

namespace kx {

class FixedRecord;
class KeyWordTable;

// Flag of the TableAccum of every storing step.
constexpr int kImageFlag = 1;

struct ClientImage {
  std::vector<unsigned char> bytes;
  int flag = 0;  // the TableAccum's flag
  int Length() const { return static_cast<int>(bytes.size()); }
};

// Builds the image; with fixed the current block is mapped into the table (and into the
// fixed record) first. False when the TableMgr failed (a pool bound or allocation) or the
// image could not be accumulated whole; nothing is then stored.
bool BuildClientImage(KeyWordTable& keywords, const FixedRecord* fixed,
                      ClientImage* image /* OUT */);

}  // namespace kx

#endif
