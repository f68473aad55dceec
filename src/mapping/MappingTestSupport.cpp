// Test support for the mapping.
#include "mapping/MappingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <set>
#include <sstream>

#include "model/KeywordSection.h"

using namespace kx;

namespace kxtest {
namespace {

// The section bytes of the rows, sorted by their keywords read as 16-bit words.
std::vector<uint8_t> SectionBytes(const std::vector<KeywordRow>& rows) {
  std::vector<KeywordSpec> specs;
  specs.reserve(rows.size());
  for (const KeywordRow& row : rows) {
    // The narrowing comes before the sort, so the order is that of signed 16-bit values: a keyword
    // of 40000 becomes -25536 and sorts ahead of 116.
    specs.push_back({static_cast<int16_t>(row.keyword), static_cast<int16_t>(row.group),
                     static_cast<int16_t>(row.valueType), static_cast<int16_t>(row.dataType),
                     static_cast<uint8_t>(row.cls)});
  }
  std::sort(specs.begin(), specs.end(),
            [](const KeywordSpec& a, const KeywordSpec& b) { return a.keyword < b.keyword; });
  return KeywordSectionBytes(specs);
}

// Keywords written by the mapping.
constexpr int kMappingKeywords[] = {
    116,   11035, 11038, 12002, 12294, 12302, 12522, 12725, 13572, 13575, 13599, 13611, 13612,
    13613, 13614, 13616, 13621, 13626, 13628, 13629, 13631, 13635, 13718, 13960, 14216, 14356,
    14580, 14624, 15199, 16420, 30001, 30003, 30010, 30011, 30012, 30013, 30014, 30015, 30017,
    30031, 30032, 30035, 30036, 30039, 30040, 30041, 30044, 30062, 30072, 30110, 30132, 30133,
    30134, 30138, 30139, 30141, 30143, 30188, 30189, 30217, 30218, 30219, 30221, 30226, 30232,
    30233, 30240, 30243, 30244, 30263, 30264, 30268, 30272, 30378, 30382, 30486, 30513, 30521,
    30524, 30525, 30567, 30595, 30618, 30627, 30681, 30756, 30822, 30887, 31387, 31395, 31455,
    31458, 31459, 31460, 31513, 31545, 31546,
};

}  // namespace

// The bytes are made in the initializer list because the table is built from their address and
// length in the body.
TestKeywords::TestKeywords(std::vector<KeywordRow> rows) : bytes_(SectionBytes(rows)) {
  table_ = std::make_unique<KeyWordTable>(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
}

// Every keyword is its own group here, which is enough for tests that look only at what a schedule
// writes; the remaining row members keep their defaults.
std::vector<KeywordRow> MappingGroups() {
  std::vector<KeywordRow> rows;
  for (int keyword : kMappingKeywords) rows.push_back({keyword, keyword});
  return rows;
}

// A file that cannot be opened yields an empty list, so callers have to check the count.
std::vector<KeywordRow> ReadKeywordTsv(const std::string& path) {
  std::vector<KeywordRow> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    KeywordRow row{};
    // A row counts only if all five columns parse; a shorter or malformed line is skipped
    // silently, and text after the fifth column is ignored.
    if (fields >> row.keyword >> row.group >> row.valueType >> row.dataType >> row.cls) {
      rows.push_back(row);
    }
  }
  return rows;
}

// Reinterprets the bits instead of converting the number: a value of 1065353216 (0x3F800000) reads
// as 1.0.
float CellView::Real() const { return std::bit_cast<float>(value); }

// The outer loop steps through the distinct keywords, with 0 as both start and end mark, and the
// inner loop through the Cells sharing one keyword. A null Column gives an empty list.
std::vector<CellView> Cells(Column* column) {
  std::vector<CellView> cells;
  if (column == nullptr) return cells;
  for (int32_t keyword = column->NextCellKeyword(0); keyword != 0;
       keyword = column->NextCellKeyword(keyword)) {
    int32_t value = 0;
    TextOrData word;
    Column* sub = nullptr;
    bool found = column->GetCell(keyword, &value, &word, &sub);
    while (found) {
      CellView cell{keyword,
                    value,
                    word.IsText() ? word.text : "",
                    word.IsText(),
                    word.IsText() ? 0 : word.data,
                    sub,
                    {}};
      int32_t after = 0;
      int32_t key = 0;
      int32_t jvalue = 0;
      TextOrData jword;
      // NextJCell works on the Column's current Cell, so the JCells must be read before
      // GetNextSame moves on. Passing the last key back in is what advances the loop.
      while (column->NextJCell(after, &key, &jvalue, &jword)) {
        cell.jcells.push_back({key, jvalue, jword.IsText() ? 0 : jword.data});
        after = key;
      }
      cells.push_back(cell);
      found = column->GetNextSame(keyword, &value, &word, &sub);
    }
  }
  return cells;
}

// Filters a full walk, so the Cells keep their order within the keyword and a null Column gives an
// empty list.
std::vector<CellView> CellsOf(Column* column, int keyword) {
  std::vector<CellView> cells;
  for (const CellView& cell : Cells(column)) {
    if (cell.keyword == keyword) cells.push_back(cell);
  }
  return cells;
}

std::vector<Column*> Chain(TableMgr& table, int keyword) {
  std::vector<Column*> chain;
  for (Column* column = table.FindColumn(keyword); column != nullptr;
       column = TableMgr::NextInstance(column)) {
    chain.push_back(column);
  }
  return chain;
}

std::vector<int32_t> Instances(TableMgr& table, int keyword) {
  std::vector<int32_t> instances;
  for (Column* column : Chain(table, keyword)) instances.push_back(column->Instance());
  return instances;
}

// Looks at the first Cell of the keyword only; null when the Column is null or has no such Cell.
Column* SubOf(Column* column, int keyword) {
  const std::vector<CellView> cells = CellsOf(column, keyword);
  return cells.empty() ? nullptr : cells[0].sub;
}

MappedClient::MappedClient(int xferType, const FieldMap& fields) : client_(xferType, fields) {}

// Delegating loads the client before the schedule runs. The check is an EXPECT because gtest's
// fatal assertions cannot be used in a constructor, so the schedule runs even after a failed load.
MappedClient::MappedClient(int xferType, const FieldMap& fields,
                           const std::function<void(TableMgr&)>& schedule)
    : MappedClient(xferType, fields) {
  EXPECT_TRUE(ok());
  schedule(table_);
}

// More than one instance fails the test but still returns the first; none returns null, which the
// caller must allow for.
Column* MappedClient::Only(int keyword) {
  const std::vector<Column*> chain = Chain(keyword);
  EXPECT_EQ(chain.size(), 1u) << keyword;
  return chain.empty() ? nullptr : chain[0];
}

}  // namespace kxtest
