// Reading and mapping a client block ahead of storing it.
#include "storage/PreparedClient.h"

#include "extract/ClientFields.h"
#include "extract/FieldAccess.h"
#include "model/FixedRecord.h"

namespace kx {

namespace {

// The image of step 1 and the source account that numbering the client reads; false when
// the image could not be built whole.
bool MapBlock(KeyWordTable& keywords, PreparedClient* client) {
  FixedRecord fixed(client->fixed.data());
  fixed.Reset();
  if (!BuildClientImage(keywords, &fixed, &client->image)) return false;
  GetField(kClientSourceAccountField, client->source);  // read either way: the same lines told
  return true;
}

}  // namespace

void PrepareClient(KeyWordTable& keywords, PreparedClient* client) {
  client->mapLines.Clear();
  client->memberImageLines.Clear();
  client->mapped = false;
  client->memberImageBuilt = false;
  client->source[0] = '\0';
  {
    const HoldDiagnostics hold(&client->mapLines);
    GetField(kClientNameField, client->name);
    client->year = ClientYearEnd();
    try {
      client->mapped = MapBlock(keywords, client);
    } catch (...) {
      client->mapped = false;  // memory ran out while mapping: the client is not stored
    }
  }
  const HoldDiagnostics hold(&client->memberImageLines);
  try {
    client->memberImageBuilt = BuildClientImage(keywords, nullptr, &client->memberImage);
  } catch (...) {
    client->memberImageBuilt = false;
  }
}

}  // namespace kx
