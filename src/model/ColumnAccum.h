// ColumnAccum: builds the items of one Column of the client image (and of the sub-Columns
// its Cells link) before they are framed and handed to the TableAccum. It formats every
// Cell as the host shows its keyword, keeps the Column's header item apart and decides
// whether the Column is left out.
//
// Lifetime: one ColumnAccum per top-level Column, made and destroyed by BuildImage. The
// group keyword learnt from its first formatted Cell governs its header and framing.
#ifndef KX_MODEL_COLUMNACCUM_H
#define KX_MODEL_COLUMNACCUM_H

#include <cstdint>

#include "model/ByteAccum.h"
#include "model/TableMgr.h"

namespace kx {

class KeyWordTable;
class TableAccum;

class ColumnAccum : public ByteAccum {
 public:
  // Room for every formatted text: the longest is a code with its name (70 characters).
  static constexpr int kTextSize = 128;
  // The header item: uint16 keyword, text, NUL.
  static constexpr int kHeaderSize = 80;

  ColumnAccum(TableMgr& table, KeyWordTable& keywords);

  // Writes every Cell of the Column in keyword order; false when an append failed.
  bool WriteColumn(Column& column, bool nested);
  // Writes the Column's current Cell, its alternative values and its sub-Column.
  bool WriteCell(Column& column, int32_t keyword, Column* sub, int32_t value, TextOrData word,
                 bool nested);
  // The texts of a value as the keyword's record shows it; true when it is left out.
  bool FormatCell(int32_t keyword, int32_t value, TextOrData word, int32_t hasJCells,
                  char* text1 /* OUT: kTextSize */, char* text2 /* OUT: kTextSize */);
  // Appends one item, or replaces the header when it is the Column's own keyword.
  bool AddItem(int32_t keyword, const char* text1, const char* text2, bool nested);
  // Appends the framed Column to the image unless it is left out; false when an append failed.
  bool FlushColumn(TableAccum& image);

  // The Column's group keyword, -1 while no Cell has been formatted.
  int32_t Group() const { return group_; }

 private:
  void SetHeader(int32_t keyword, const char* text1, const char* text2);
  const char* HeaderText() const;

  TableMgr& table_;
  KeyWordTable& keywords_;
  int32_t group_ = -1;
  unsigned char header_[kHeaderSize] = {};
  int headerUsed_ = 0;
};

// Appends one item (uint16 keyword, text, NUL) to an accumulator.
bool AppendItem(ByteAccum& accum, int32_t keyword, const char* text);

}  // namespace kx

#endif
