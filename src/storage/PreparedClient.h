// A client block read and mapped ahead of storing it: everything the storing steps need
// of the block and the keyword table (the name, the year n, the fixed record as the
// mapping fills it, the image of step 1, the source account, the image of steps 2 and 3)
// and the messages that reading and mapping made, held back for the run to print where
// it stores the client. PrepareClient touches nothing but the reader's current block,
// the keyword table, the prepared client and the host Accum objects of the images it
// builds (made and deleted in the call), so that the run may prepare the next block
// on a thread of its own while the caller's thread stores this one; the storing steps
// touch neither the reader nor the keyword table.
#ifndef KX_STORAGE_PREPAREDCLIENT_H
#define KX_STORAGE_PREPAREDCLIENT_H

#include <array>

#include "base/Diagnostics.h"
#include "base/Texts.h"
#include "kxwhost/Formats.h"
#include "storage/ClientImage.h"

namespace kx {

class KeyWordTable;

struct PreparedClient {
  // The messages of reading the name and the year, mapping the block and reading the
  // source account: printed before step 1.
  HeldDiagnostics mapLines;
  // The messages of building the image of steps 2 and 3: printed before step 2.
  HeldDiagnostics memberImageLines;

  char name[kGetFieldBufferSize] = {};
  int year = 0;
  // The fixed record as reset and filled by the mapping; the storing step completes it
  // with the client's numbers.
  std::array<unsigned char, kxwhost::FixedRec::kSize> fixed{};
  // False when the image of step 1 could not be built whole (a pool bound, memory): the
  // client is not stored and takes no account number. The source account is read only
  // when it is true, as step 1 reads it only then.
  bool mapped = false;
  ClientImage image;
  char source[kGetFieldBufferSize] = {};
  // The image of steps 2 and 3 (the keyword table's empty image); false when it could
  // not be built.
  bool memberImageBuilt = false;
  ClientImage memberImage;
};

// Reads and maps the reader's current block into client, with the messages held in
// client. Memory running out while mapping or building an image leaves mapped or
// memberImageBuilt false; an exception while reading the name or the year passes to the
// caller.
void PrepareClient(KeyWordTable& keywords, PreparedClient* client /* OUT */);

}  // namespace kx

#endif
