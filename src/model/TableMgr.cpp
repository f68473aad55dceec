/*
 * Builds and reads a client's table: an index of group keywords, each with a list of Columns, each
 * Column with a list of Cells, and each Cell with optional JCells. All nodes and texts come from
 * the table's four pools and are linked by plain pointers, so they live exactly as long as the
 * table. Adding follows one pattern: take a slot, check Failed(), and only then link, because a
 * failed pool hands out a shared overflow slot. Reading goes through a current Cell in the Column,
 * which GetCell sets and GetNextSame and NextJCell build on.
 */
#include "model/TableMgr.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/Diagnostics.h"
#include "base/NoCase.h"
#include "model/KeyWordTable.h"

namespace kx {

// One keyword value of a Column; Cells of a Column are kept in keyword order.
struct Cell {
  int32_t keyword;
  Cell* next;
  JCell* firstJCell;
  Column* sub;
  int32_t value;
  // AddCell stores a text here and AddCellData a number. The Cell does not record which, so the
  // reader must know it from the keyword.
  TextOrData word;
};

// An alternative value of a Cell under a small key; kept in key order.
struct JCell {
  int32_t key;
  JCell* next;
  int32_t value;
  TextOrData word;
};

namespace {

// Pool shapes of one table: objects per page and the maximum asked for.
constexpr int kColumnsPerPage = 32;
// Pools round these bounds up to whole pages: 2000 Cells at 32 per page become 63 pages, or 2016
// slots.
constexpr int kColumnsMax = 500;
constexpr int kCellsPerPage = 32;
constexpr int kCellsMax = 2000;
constexpr int kJCellsPerPage = 16;
constexpr int kJCellsMax = 500;
constexpr int kStringsPerPage = 32;
constexpr int kStringsMax = 2000;
constexpr int kNameTableGrowth = 20;

constexpr const char* kIndexAllocMessage =
    "Error in allocing KeyWord table in TableMgr::TableMgr\n";
constexpr const char* kPoolsAllocMessage =
    "Error in allocing ObjMgr objects in TableMgr::TableMgr\n";
constexpr const char* kBSearchMessage = "Failed BSearch %d-";

// After a failure new objects are still constructed in the overflow slot before the failure is
// noticed, so each type must fit its size and alignment.
static_assert(sizeof(Column) <= ObjMgr::kMaxObjectSize);
static_assert(sizeof(Cell) <= ObjMgr::kMaxObjectSize);
static_assert(sizeof(JCell) <= ObjMgr::kMaxObjectSize);
static_assert(alignof(Column) <= ObjMgr::kSlotAlignment &&
              alignof(Cell) <= ObjMgr::kSlotAlignment && alignof(JCell) <= ObjMgr::kSlotAlignment &&
              alignof(char*) <= ObjMgr::kSlotAlignment);

// The three words of a Cell to the outputs that were asked for.
void GiveWords(const Cell* cell, int32_t* value, TextOrData* word, Column** sub) {
  if (value != nullptr) *value = cell->value;
  if (word != nullptr) *word = cell->word;
  if (sub != nullptr) *sub = cell->sub;
}

}  // namespace

struct TableMgr::Impl {
  // Links cell after every Cell whose keyword is <= its own.
  static void LinkCell(Cell** first, Cell* cell) {
    // Walking the link rather than the node makes the head of the list an ordinary case. Equal
    // keywords keep the order in which they were added, which GetNextSame relies on.
    Cell** link = first;
    while (*link != nullptr && (*link)->keyword <= cell->keyword) link = &(*link)->next;
    cell->next = *link;
    *link = cell;
  }
  // Links jcell after every JCell whose key is <= its own.
  static void LinkJCell(JCell** first, JCell* jcell) {
    JCell** link = first;
    while (*link != nullptr && (*link)->key <= jcell->key) link = &(*link)->next;
    jcell->next = *link;
    *link = jcell;
  }
  // A Cell from the owner's pool; null when the table can no longer link nodes.
  static Cell* NewCell(TableMgr& owner, int32_t keyword, int32_t value, TextOrData word,
                       Column* sub) {
    // The slot may be the overflow slot. Writing to it is harmless, but linking it would tie the
    // list to memory that is cleared and reused, hence the null.
    Cell* cell = new (owner.cells_.GetNewObj()) Cell{keyword, nullptr, nullptr, sub, value, word};
    return owner.Failed() ? nullptr : cell;
  }
};

// --- Column -----------------------------------------------------------------------------

int32_t Column::Instance() const { return instance_; }
int32_t Column::GroupKeyword() const { return group_; }
TableMgr* Column::Owner() const { return owner_; }

bool Column::InsertCell(int32_t keyword, int32_t value, TextOrData word, Column* sub) {
  Cell* cell = TableMgr::Impl::NewCell(*owner_, keyword, value, word, sub);
  if (cell == nullptr) return false;
  // The new Cell becomes the current one, so AddJCell calls that follow attach to it.
  current_ = cell;
  TableMgr::Impl::LinkCell(&first_, cell);
  return true;
}

bool Column::AddCell(int32_t keyword, int32_t value, const char* text, Column* sub) {
  if (owner_ == nullptr || owner_->Failed()) return false;
  TextOrData word;
  // If the text cannot be stored the string pool fails, and NewCell then refuses the Cell, so none
  // is linked with a lost text.
  word.text = owner_->strings_.GetNewString(text);
  return InsertCell(keyword, value, word, sub);
}

bool Column::AddCellData(int32_t keyword, int32_t value, int32_t data, Column* sub) {
  if (owner_ == nullptr || owner_->Failed()) return false;
  TextOrData word;
  word.data = data;
  return InsertCell(keyword, value, word, sub);
}

bool Column::AddJCell(int32_t key, int32_t value, int32_t data) {
  // JCells belong to the current Cell, so a Cell must have been added or found first.
  if (current_ == nullptr || owner_ == nullptr || owner_->Failed()) return false;
  TextOrData word;
  word.data = data;
  JCell* jcell = new (owner_->jcells_.GetNewObj()) JCell{key, nullptr, value, word};
  if (owner_->Failed()) return false;
  TableMgr::Impl::LinkJCell(&current_->firstJCell, jcell);
  return true;
}

bool Column::GetCell(int32_t keyword, int32_t* value, TextOrData* word, Column** sub) {
  Cell* cell = first_;
  while (cell != nullptr && cell->keyword < keyword) cell = cell->next;
  // The list is sorted, so the search stops at the first keyword that is not smaller. With
  // duplicates this is the one added first. A miss leaves the current Cell as it was.
  if (cell == nullptr || cell->keyword != keyword) return false;
  current_ = cell;
  GiveWords(cell, value, word, sub);
  return true;
}

bool Column::GetNextSame(int32_t keyword, int32_t* value, TextOrData* word, Column** sub) {
  // Looks only at the Cell right after the current one, which is enough because equal keywords are
  // adjacent. Call GetCell first, then repeat this until it returns false.
  if (current_ == nullptr || current_->next == nullptr || current_->next->keyword != keyword)
    return false;
  current_ = current_->next;
  GiveWords(current_, value, word, sub);
  return true;
}

// Steps through the distinct keywords without moving the current Cell: with Cells 5, 5, 9, passing
// 5 gives 9. 0 marks the end.
int32_t Column::NextCellKeyword(int32_t after) const {
  for (const Cell* cell = first_; cell != nullptr; cell = cell->next)
    if (cell->keyword > after) return cell->keyword;
  return 0;
}

// Pass the last key received to get the next one. Keys equal to it are skipped, so of several
// JCells with one key only the first is given.
bool Column::NextJCell(int32_t after, int32_t* key, int32_t* value, TextOrData* word) const {
  const JCell* jcell = current_ != nullptr ? current_->firstJCell : nullptr;
  while (jcell != nullptr && jcell->key <= after) jcell = jcell->next;
  if (jcell == nullptr) {
    // Only the key is reset at the end; value and word keep what the caller had in them.
    if (key != nullptr) *key = 0;
    return false;
  }
  if (key != nullptr) *key = jcell->key;
  if (value != nullptr) *value = jcell->value;
  if (word != nullptr) *word = jcell->word;
  return true;
}

// --- TableMgr ---------------------------------------------------------------------------

TableMgr::TableMgr(KeyWordTable& keywords)
    : columns_("Columns", sizeof(Column), kColumnsPerPage, kColumnsMax),
      cells_("Cells", sizeof(Cell), kCellsPerPage, kCellsMax),
      jcells_("JCells", sizeof(JCell), kJCellsPerPage, kJCellsMax),
      strings_(kStringsPerPage, kStringsMax) {
  const std::vector<int32_t>& groups = keywords.GroupKeywords();
  // At least one entry is allocated, so an empty keyword table still yields a valid array.
  index_ = new (std::nothrow) IndexEntry[groups.empty() ? 1 : groups.size()];
  if (index_ == nullptr) {
    Diagnostic(kIndexAllocMessage);
    constructionFailed_ = true;
    return;
  }
  // The order of the keyword table is kept, and SearchIndex needs it to be ascending.
  for (int32_t keyword : groups) index_[indexSize_++] = IndexEntry{keyword, nullptr};
  if (columns_.Failed() || cells_.Failed() || jcells_.Failed() || strings_.Failed()) {
    Diagnostic(kPoolsAllocMessage);
    constructionFailed_ = true;
  }
}

TableMgr::~TableMgr() {
  // Only the two arrays are freed here. Columns, Cells and name texts go with the pools, whose
  // destructors run as members afterwards.
  delete[] index_;
  delete[] names_;
}

bool TableMgr::Failed() const {
  return constructionFailed_ || columns_.Failed() || cells_.Failed() || jcells_.Failed() ||
         strings_.Failed();
}

// Binary search over the group keywords. For 400 in 100, 200, 400 the middle is first 200, then
// low becomes 2 and the entry is found.
TableMgr::IndexEntry* TableMgr::SearchIndex(int32_t keyword) {
  int low = 0;
  int high = indexSize_ - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    if (index_[middle].keyword == keyword) return &index_[middle];
    if (keyword < index_[middle].keyword)
      high = middle - 1;
    else
      low = middle + 1;
  }
  return nullptr;
}

Column* TableMgr::MakeColumn(int32_t keyword, int32_t instance) {
  // Never null: after a failure this is the overflow slot, and the Column's own add methods then
  // refuse to work.
  Column* column = new (columns_.GetNewObj()) Column();
  column->instance_ = instance;
  column->group_ = keyword;
  column->owner_ = this;
  return column;
}

Column* TableMgr::FindColumn(int32_t keyword) {
  IndexEntry* entry = SearchIndex(keyword);
  if (entry == nullptr) {
    Diagnostic(kBSearchMessage, keyword);
    return nullptr;
  }
  // Null without a message when the keyword is known but has no Column yet.
  return entry->first;
}

Column* TableMgr::NewColumn(int32_t keyword, int32_t instance) {
  Column* column = MakeColumn(keyword, instance);
  IndexEntry* entry = SearchIndex(keyword);
  // A keyword outside the index keeps its Column apart: it reaches the image only as a
  // sub-Column linked from a Cell. Nothing is linked once the table has failed.
  if (entry == nullptr || Failed()) return column;
  // Columns of one keyword are kept in ascending instance order, a new one after those with the
  // same instance.
  Column** link = &entry->first;
  while (*link != nullptr && (*link)->instance_ <= instance) link = &(*link)->next_;
  column->next_ = *link;
  *link = column;
  return column;
}

Column* TableMgr::GetColumn(int32_t keyword, int32_t instance) {
  Column* column = FindColumn(keyword);
  // An instance of 0 or less means whichever Column comes first: with instances 2 and 5 it gives
  // 2. A new Column is made only when there is none. For a keyword outside the index this happens
  // on each call, as such a Column is never linked.
  if (instance <= 0) return column != nullptr ? column : NewColumn(keyword, instance);
  while (column != nullptr && column->instance_ != instance) column = column->next_;
  return column != nullptr ? column : NewColumn(keyword, instance);
}

Column* TableMgr::AddCell(int32_t keyword, int32_t value, const char* text) {
  // The keyword serves both as the group and as the Cell's own keyword. The Column is returned
  // even if the Cell could not be added, so callers learn of that from Failed().
  Column* column = GetColumn(keyword, 0);
  column->AddCell(keyword, value, text);
  return column;
}

int TableMgr::AddName(const char* text) {
  if (text == nullptr) text = "";
  // Names are shared regardless of case, and the spelling added first is kept. Index 0 is never
  // given to a name, so it can stand for failure.
  for (int i = 1; i < nameCount_; ++i)
    if (EqualNoCase(names_[i], text)) return i;
  if (nameCount_ >= nameCapacity_) {
    int capacity = nameCapacity_ + kNameTableGrowth;
    const char** grown = new (std::nothrow) const char*[static_cast<size_t>(capacity)]();
    if (grown == nullptr) return 0;
    // The array may still be null at the first growth, when there is nothing to copy.
    for (int i = 0; i < nameCount_ && names_ != nullptr; ++i) grown[i] = names_[i];
    delete[] names_;
    names_ = grown;
    nameCapacity_ = capacity;
  }
  const char* copy = strings_.GetNewString(text);
  // The count is not raised, so the unused entry stays out of GetName's reach.
  if (strings_.Failed()) return 0;
  names_[nameCount_] = copy;
  return nameCount_++;
}

const char* TableMgr::GetName(int index) const {
  if (index < 1 || index >= nameCount_) return nullptr;
  return names_[index];
}

// The walk position belongs to the table, so only one walk can run at a time.
Column* TableMgr::FirstUsedColumn() {
  walk_ = 0;
  return NextUsedColumn();
}

Column* TableMgr::NextUsedColumn() {
  while (walk_ < indexSize_) {
    // Gives the first Column of each used keyword in index order; its other instances are reached
    // through NextInstance.
    Column* first = index_[walk_++].first;
    if (first != nullptr) return first;
  }
  return nullptr;
}

Column* TableMgr::NextInstance(const Column* column) {
  return column != nullptr ? column->next_ : nullptr;
}

}  // namespace kx
