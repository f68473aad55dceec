// Test support for the mapping: a keyword table built from a list of records, a loaded
// client with a fresh TableMgr, and plain views of the Columns, Cells and JCells that a
// schedule wrote, so that a test compares values instead of walking the model.
#ifndef KX_TESTS_MAPPINGFIXTURE_H
#define KX_TESTS_MAPPINGFIXTURE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ExtractFixture.h"
#include "model/KeyWordTable.h"
#include "model/TableMgr.h"

namespace kxtest {

using namespace kx;

struct KeywordRow {
  int keyword;
  int group;  // 0 stands alone, == keyword heads its group
  int valueType = 7;
  int dataType = 0;
  int cls = 0;
};

// Owns the section bytes and the KeyWordTable built from them.
class TestKeywords {
 public:
  explicit TestKeywords(std::vector<KeywordRow> rows);
  KeyWordTable& table() { return *table_; }

 private:
  std::vector<uint8_t> bytes_;
  std::unique_ptr<KeyWordTable> table_;
};

// Every keyword the mapping writes, each heading its own group: the keywords of the sample
// keyword table (KXW_SAMPLE_KEYWORDS), which lists every keyword the conversion writes
// (the full clients of MapClient_test hold it to that).
std::vector<KeywordRow> MappingGroups();
// The records of a keyword source table (.tsv); empty when it cannot be read.
std::vector<KeywordRow> ReadKeywordTsv(const std::string& path);

struct JCellView {
  int32_t key;
  int32_t value;
  int32_t data;
};

struct CellView {
  int32_t keyword;
  int32_t value;
  std::string text;  // the pooled text, empty for a data word
  bool isText;
  int32_t data;  // the data word, 0 for a text
  Column* sub;
  std::vector<JCellView> jcells;
  float Real() const;
};

// All Cells of a Column in order, with their JCells.
std::vector<CellView> Cells(Column* column);
// The Cells of one keyword.
std::vector<CellView> CellsOf(Column* column, int keyword);
// The chain of Columns of a group keyword.
std::vector<Column*> Chain(TableMgr& table, int keyword);
std::vector<int32_t> Instances(TableMgr& table, int keyword);

// The sub-Column linked from the first Cell of a keyword in a Column; null when none.
Column* SubOf(Column* column, int keyword);

// A loaded one-client extraction file and a fresh TableMgr on the mapping keywords.
class MappedClient {
 public:
  MappedClient(int xferType, const FieldMap& fields);
  // Loads the client (a test failure when it does not load) and runs the schedule on it.
  MappedClient(int xferType, const FieldMap& fields,
               const std::function<void(TableMgr&)>& schedule);
  bool ok() const { return client_.ok(); }
  TableMgr& table() { return table_; }
  // The first Column of a group, null when none.
  Column* First(int keyword) { return table_.FindColumn(keyword); }
  // The chain of Columns of a group keyword.
  std::vector<Column*> Chain(int keyword) { return kxtest::Chain(table_, keyword); }
  // The one Column of a group (a test failure when there is not exactly one); null when none.
  Column* Only(int keyword);

 private:
  LoadedClient client_;
  TestKeywords keywords_{MappingGroups()};
  TableMgr table_{keywords_.table()};
};

}  // namespace kxtest

#endif
