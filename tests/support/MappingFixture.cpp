// Test support for the mapping.
#include "MappingFixture.h"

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
    specs.push_back({static_cast<int16_t>(row.keyword),
                     static_cast<int16_t>(row.group),
                     static_cast<int16_t>(row.valueType),
                     static_cast<int16_t>(row.dataType),
                     static_cast<uint8_t>(row.cls)});
  }
  std::sort(specs.begin(), specs.end(), [](const KeywordSpec& a, const KeywordSpec& b) {
    return a.keyword < b.keyword;
  });
  return KeywordSectionBytes(specs);
}

}  // namespace

TestKeywords::TestKeywords(std::vector<KeywordRow> rows) : bytes_(SectionBytes(rows)) {
  table_ = std::make_unique<KeyWordTable>(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
}

std::vector<KeywordRow> MappingGroups() {
  static const std::vector<KeywordRow> groups = [] {
    std::vector<KeywordRow> rows;
    for (const KeywordRow& row : ReadKeywordTsv(KXW_SAMPLE_KEYWORDS))
      rows.push_back({row.keyword, row.keyword});
    return rows;
  }();
  EXPECT_FALSE(groups.empty()) << "no keywords in " << KXW_SAMPLE_KEYWORDS;
  return groups;
}

std::vector<KeywordRow> ReadKeywordTsv(const std::string& path) {
  std::vector<KeywordRow> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    KeywordRow row{};
    if (fields >> row.keyword >> row.group >> row.valueType >> row.dataType >> row.cls) {
      rows.push_back(row);
    }
  }
  return rows;
}

float CellView::Real() const { return std::bit_cast<float>(value); }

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

Column* SubOf(Column* column, int keyword) {
  const std::vector<CellView> cells = CellsOf(column, keyword);
  return cells.empty() ? nullptr : cells[0].sub;
}

MappedClient::MappedClient(int xferType, const FieldMap& fields) : client_(xferType, fields) {}

MappedClient::MappedClient(int xferType, const FieldMap& fields,
                           const std::function<void(TableMgr&)>& schedule)
    : MappedClient(xferType, fields) {
  EXPECT_TRUE(ok());
  schedule(table_);
}

Column* MappedClient::Only(int keyword) {
  const std::vector<Column*> chain = Chain(keyword);
  EXPECT_EQ(chain.size(), 1u) << keyword;
  return chain.empty() ? nullptr : chain[0];
}

}  // namespace kxtest
