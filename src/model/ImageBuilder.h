// Serialisation of a filled TableMgr into the client image: a flat sequence of items
// (uint16 keyword, NUL-terminated text), Columns and sub-Columns framed by their begin
// and end items, alternative values as items of their own (the host's layout,
// kxwhost::ImageItem). TableAccum holds the whole image; ColumnAccum builds one Column at
// a time.
//
// Lifetime: a TableAccum refers to its TableMgr and KeyWordTable, which must outlive it;
// it is filled by one BuildImage, and its bytes (Data(), Count()) stay valid until the
// storing step that made it destroys it.
#ifndef KX_MODEL_IMAGEBUILDER_H
#define KX_MODEL_IMAGEBUILDER_H

#include <cstdint>

#include "model/ByteAccum.h"

namespace kx {

class KeyWordTable;
class TableMgr;

class TableAccum : public ByteAccum {
 public:
  TableAccum(TableMgr& table, KeyWordTable& keywords, int flag);
  // False when any append (or the memory of a Column's accumulator) failed; the bytes
  // built so far are then not a whole image and must not be stored.
  bool BuildImage();
  int Flag() const { return flag_; }

 private:
  TableMgr& table_;
  KeyWordTable& keywords_;
  int flag_;
};

}  // namespace kx

#endif
