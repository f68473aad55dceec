// TableMgr holds one client's data in the host's keyword model while it is converted:
// for every group keyword a chain of Columns (instances of the group), each holding Cells
// in keyword order; a Cell may carry JCells (alternative values by key) and link a
// sub-Column. The mapping fills it, the serialiser walks it.
//
// Lifetime: every Column, Cell, JCell and text belongs to the TableMgr's pools and lives
// until the TableMgr is destroyed; nothing is freed singly. When a pool bound or an
// allocation fails, the pool prints its message and Failed() turns true: the client is
// then not stored, nothing more is linked into the table, and every call still gets a
// usable object (the adding calls answer false).
#ifndef KX_MODEL_TABLEMGR_H
#define KX_MODEL_TABLEMGR_H

#include <cstdint>

#include "model/FarObjMgr.h"
#include "model/NameTable.h"
#include "model/StringObjMgr.h"

namespace kx {

class KeyWordTable;
class TableMgr;
struct Cell;
struct JCell;

// A Cell's or JCell's text-or-data word: either a pooled text or a 32-bit number.
struct TextOrData {
  const char* text = nullptr;  // non-null when the word holds a text
  int32_t data = 0;            // the number when it does not
  bool IsText() const { return text != nullptr; }
};

class Column {
 public:
  int32_t Instance() const;
  int32_t GroupKeyword() const;
  TableMgr* Owner() const;

  // New Cell holding a pooled copy of text; it becomes the current Cell.
  bool AddCell(int32_t keyword, int32_t value, const char* text, Column* sub = nullptr);
  // New Cell holding the data word as is; it becomes the current Cell.
  bool AddCellData(int32_t keyword, int32_t value, int32_t data, Column* sub = nullptr);
  // New JCell on the current Cell, by key; false (nothing added) without a current Cell.
  bool AddJCell(int32_t key, int32_t value, int32_t data);
  // First Cell of the keyword becomes current; false leaves everything unchanged.
  bool GetCell(int32_t keyword, int32_t* value, TextOrData* word, Column** sub /* OUT */);
  // The Cell after the current one, when it has the same keyword, becomes current.
  bool GetNextSame(int32_t keyword, int32_t* value, TextOrData* word, Column** sub /* OUT */);
  // Smallest Cell keyword greater than `after`, 0 when none.
  int32_t NextCellKeyword(int32_t after) const;
  // First JCell of the current Cell with a key greater than `after`.
  bool NextJCell(int32_t after, int32_t* key, int32_t* value, TextOrData* word /* OUT */) const;

 private:
  friend class TableMgr;
  Column() = default;
  // Takes a Cell from the owner's pool, links it in keyword order and makes it current.
  bool InsertCell(int32_t keyword, int32_t value, TextOrData word, Column* sub);
  int32_t instance_ = 0;
  int32_t group_ = 0;
  Cell* first_ = nullptr;
  Column* next_ = nullptr;
  Cell* current_ = nullptr;
  TableMgr* owner_ = nullptr;
};

class TableMgr : public NameLookup {
 public:
  explicit TableMgr(KeyWordTable& keywords);
  ~TableMgr() override;
  TableMgr(const TableMgr&) = delete;
  TableMgr& operator=(const TableMgr&) = delete;

  // True once a pool bound or an allocation failed for this table (construction included).
  bool Failed() const;

  // First Column of the keyword's chain, or null; prints "Failed BSearch %d-" for a
  // keyword outside the index.
  Column* FindColumn(int32_t keyword);
  // A new Column after every Column of the chain with an instance <= its own. A keyword
  // outside the index gets a Column kept apart, reachable only as a sub-Column.
  Column* NewColumn(int32_t keyword, int32_t instance);
  // Instance <= 0: the first Column (made when none); else the Column of that instance.
  Column* GetColumn(int32_t keyword, int32_t instance);
  // Adds a Cell to the keyword's first Column (made when none) and returns that Column.
  Column* AddCell(int32_t keyword, int32_t value, const char* text);
  // Index of the name (case-insensitive match or new entry); 0 when it cannot be stored.
  int AddName(const char* text);
  const char* GetName(int index) const override;

  // The first Column of every non-empty chain, in index order, the last entry included.
  Column* FirstUsedColumn();
  Column* NextUsedColumn();
  // The next Column of the same chain; null at its end or for null.
  static Column* NextInstance(const Column* column);

  // Internal operations on the nodes (defined with the TableMgr).
  struct Impl;

 private:
  friend class Column;
  struct IndexEntry {
    int32_t keyword;
    Column* first;
  };
  // The index entry of a group keyword, null when the keyword is not in the index.
  IndexEntry* SearchIndex(int32_t keyword);
  // A Column from the pool, set up for keyword and instance, linked nowhere yet.
  Column* MakeColumn(int32_t keyword, int32_t instance);

  FarObjMgr columns_;
  FarObjMgr cells_;
  FarObjMgr jcells_;
  StringObjMgr strings_;
  IndexEntry* index_ = nullptr;
  int indexSize_ = 0;
  int walk_ = 0;
  const char** names_ = nullptr;
  int nameCount_ = 1;
  int nameCapacity_ = 0;
  bool constructionFailed_ = false;
};

}  // namespace kx

#endif
