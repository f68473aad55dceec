// Builds a client image from a fresh TableMgr.
#include "storage/ClientImage.h"

#include "mapping/MapClient.h"
#include "model/FixedRecord.h"
#include "model/ImageBuilder.h"
#include "model/TableMgr.h"

namespace kx {

bool BuildClientImage(KeyWordTable& keywords, const FixedRecord* fixed, ClientImage* image) {
  TableMgr table(keywords);
  if (fixed) MapClient(*fixed, table);
  TableAccum accum(table, keywords, kImageFlag);
  // An image the accumulator could not hold whole is not stored cut.
  if (!accum.BuildImage() || table.Failed()) return false;
  const unsigned char* data = accum.Data();
  image->bytes.assign(data, data + accum.Count());
  image->flag = accum.Flag();
  return true;
}

}  // namespace kx
