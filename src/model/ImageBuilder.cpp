#include "model/ImageBuilder.h"

#include <new>

#include "model/ColumnAccum.h"
#include "model/KeyWordTable.h"
#include "model/TableMgr.h"

namespace kx {

namespace {
// Columns of a keyword of this class reach the image only as sub-Columns.
constexpr uint8_t kSubColumnOnlyClass = 2;
// Initial size and growth step of the image.
constexpr int kImageAccumSize = 500;
constexpr int kImageAccumGrowth = 500;
}  // namespace

TableAccum::TableAccum(TableMgr& table, KeyWordTable& keywords, int flag)
    : ByteAccum(kImageAccumSize, kImageAccumGrowth),
      table_(table),
      keywords_(keywords),
      flag_(flag) {}

bool TableAccum::BuildImage() {
  for (Column* first = table_.FirstUsedColumn(); first != nullptr;
       first = table_.NextUsedColumn()) {
    KeyWordRec rec;
    keywords_.Get(first->GroupKeyword(), &rec);
    if (rec.cls == kSubColumnOnlyClass) continue;
    for (Column* column = first; column != nullptr; column = TableMgr::NextInstance(column)) {
      // Every failed append fails the image: a cut image is never stored.
      ColumnAccum* accum = new (std::nothrow) ColumnAccum(table_, keywords_);
      if (accum == nullptr) return false;
      const bool written = accum->WriteColumn(*column, false) && accum->FlushColumn(*this);
      delete accum;
      if (!written) return false;
    }
  }
  return true;
}

}  // namespace kx
