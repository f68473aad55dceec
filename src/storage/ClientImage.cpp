// Builds a client image from a fresh TableMgr.
#include "storage/ClientImage.h"

#include "mapping/MapClient.h"
#include "model/ImageBuilder.h"
#include "model/TableMgr.h"
#include "storage/AccountTable.h"

namespace kx {

bool BuildClientImage(KeyWordTable& keywords, AccountTable* accounts, ClientImage* image) {
  TableMgr table(keywords);
  if (accounts) MapClient(accounts->Fixed(), table);
  TableAccum accum(table, keywords, kImageFlag);
  // An image the accumulator could not hold whole is not stored cut.
  if (!accum.BuildImage() || table.Failed()) return false;
  const unsigned char* data = accum.Data();
  image->bytes.assign(data, data + accum.Count());
  image->flag = accum.Flag();
  return true;
}

}  // namespace kx
