/*
 * Checks how the keyword table decodes a section, finds keywords and walks its groups. Most tests
 * let TestKeywords turn a list of records into section bytes and build a table from them, then
 * query that table. The last test writes the bytes to a temporary system file and loads them
 * through the host's reader, so both constructors are covered. Output variables are often preset
 * to values the table could not give, which shows that a failing call writes its result too.
 */
#include "model/KeyWordTable.h"

#include <cstdio>
#include <memory>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <kxwkw/SysFileOut.h>

#include "hostcalls/HostCalls.h"
#include "kxwhost/Formats.h"
#include "model/KeywordSection.h"

using namespace kx;

namespace {

// Drains the group walk into a list. The walk's position is kept in the table, so FirstGroup has
// to come first to restart it.
std::vector<int> Groups(KeyWordTable& table) {
  std::vector<int> keywords;
  int keyword = -1;
  for (bool more = table.FirstGroup(&keyword); more; more = table.NextGroup(&keyword))
    keywords.push_back(keyword);
  // The call that ends the walk sets the keyword to 0 as well as returning false.
  EXPECT_EQ(keyword, 0);
  return keywords;
}

TEST(KeyWordTable, RecordsAreReadFieldByFieldAndFound) {
  // The fields of a row are keyword, group, value type, data type and class. The rows are in
  // ascending signed order, so -5 comes first at position 0.
  TestKeywords keywords(
      {{-5, 0, 1, 2, 0}, {100, 100, 7, 0, 0}, {101, 100, 4, 7, 2}, {30217, 30139, 1, 0, 0}});
  KeyWordTable& table = keywords.table();
  EXPECT_EQ(table.Count(), 4);
  // -2 is neither a position nor the -1 of a miss, so a Find that left it untouched would show.
  int position = -2;
  ASSERT_TRUE(table.Find(101, &position));
  EXPECT_EQ(position, 2);
  ASSERT_TRUE(table.Find(-5, &position));
  EXPECT_EQ(position, 0);
  ASSERT_TRUE(table.Find(30217, &position));
  EXPECT_EQ(position, 3);
  ASSERT_TRUE(table.Find(30217, &position));  // answered from the cache
  EXPECT_EQ(position, 3);

  // Five different values, 101, 100, 4, 7 and 2, make a swapped or shifted field visible.
  KeyWordRec rec;
  ASSERT_TRUE(table.Get(101, &rec));
  EXPECT_EQ(rec.keyword, 101);
  EXPECT_EQ(rec.group, 100);
  EXPECT_EQ(rec.valueType, 4);
  EXPECT_EQ(rec.dataType, 7);
  EXPECT_EQ(rec.cls, 2);
  EXPECT_EQ(rec.word10, 0);
}

TEST(KeyWordTable, AbsentKeywordGivesPositionMinusOneAndTheDefaultRecord) {
  TestKeywords keywords({{10, 0, 7}, {20, 0, 7}, {30, 0, 7}});
  KeyWordTable& table = keywords.table();
  // The absent keywords lie before, between and after the three records; 32778 is beyond the
  // signed 16-bit range altogether.
  for (int absent : {5, 15, 25, 35, 32768 + 10}) {
    int position = 0;
    EXPECT_FALSE(table.Find(absent, &position)) << absent;
    EXPECT_EQ(position, -1);
    KeyWordRec rec;
    // Stale content that Get must overwrite with the default record even though it returns false.
    rec.group = 99;
    EXPECT_FALSE(table.Get(absent, &rec));
    EXPECT_EQ(rec.keyword, 0);
    EXPECT_EQ(rec.group, 0);
    EXPECT_EQ(rec.valueType, 0);
    EXPECT_EQ(rec.dataType, 0);
    EXPECT_EQ(rec.cls, 0);
    EXPECT_EQ(rec.word10, 1);
  }
}

TEST(KeyWordTable, KeywordsAreSigned16Bit) {
  // 40000 is stored as the signed number -25536 and sorts first.
  TestKeywords keywords({{static_cast<int16_t>(40000), 0, 7}, {12, 0, 7}});
  KeyWordTable& table = keywords.table();
  int position = 0;
  // The argument is compared as a full int. Cut to 16 bits it would become -25536 and wrongly
  // match the first record.
  EXPECT_FALSE(table.Find(40000, &position));
  EXPECT_TRUE(table.Find(40000 - 65536, &position));
  EXPECT_EQ(position, 0);
  EXPECT_EQ(Groups(table), (std::vector<int>{40000 - 65536, 12}));
}

TEST(KeyWordTable, GroupWalkGivesHeadsAndStandAlonesOnly) {
  // A head names itself as its group (100, 400) and a stand-alone has group 0 (200). 300 is left
  // out because its group is 100, although it does not follow the other members directly.
  TestKeywords keywords(
      {{100, 100}, {101, 100}, {102, 100}, {200, 0}, {300, 100}, {400, 400}, {401, 400}});
  EXPECT_EQ(keywords.table().CountGroups(), 3);
  EXPECT_EQ(Groups(keywords.table()), (std::vector<int>{100, 200, 400}));

  TestKeywords ungrouped({{1, 0}, {2, 0}, {3, 0}});
  EXPECT_EQ(ungrouped.table().CountGroups(), 3);
  EXPECT_EQ(Groups(ungrouped.table()), (std::vector<int>{1, 2, 3}));
}

TEST(KeyWordTable, ShortOrEmptySectionGivesAnEmptyTable) {
  std::vector<uint8_t> full = KeywordSectionBytes({{10, 0, 7}, {20, 0, 7}});
  // No bytes, half a count, a count of zero, and two records with the last byte cut off. The last
  // case must give 0 records, not 1: a section is taken whole or not at all.
  std::vector<std::vector<uint8_t>> sections = {
      {}, {1}, {0, 0}, std::vector<uint8_t>(full.begin(), full.end() - 1)};
  for (const auto& bytes : sections) {
    KeyWordTable table(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.CountGroups(), 0);
    int position = 0;
    EXPECT_FALSE(table.Find(10, &position));
    EXPECT_EQ(position, -1);
    KeyWordRec rec;
    EXPECT_FALSE(table.Get(10, &rec));
    EXPECT_EQ(rec.word10, 1);
    int keyword = -1;
    EXPECT_FALSE(table.FirstGroup(&keyword));
    EXPECT_EQ(keyword, 0);
  }
}

// Writes a system file whose "T1KW" section 1 holds the bytes and loads the table from it.
uint16_t CountThroughSysFile(const std::vector<uint8_t>& section, const char* sectionFile) {
  std::string path = testing::TempDir() + "keywordtable_test.kw";
  SysFileOut out;
  // The section name is a parameter, while the reader below asks for the keyword section's name,
  // so a caller can provoke a mismatch.
  EXPECT_TRUE(out.AddSection(sectionFile, kxwhost::kKeywordRecordSection, section));
  EXPECT_TRUE(out.Write(path));
  std::unique_ptr<HostSysFile, HostDelete> file(HostSysFileNew());
  HostSysFileInit(file.get(), path.c_str(), kxwhost::kKeywordSectionFile);
  KeyWordTable table(file.get());
  int position = -1;
  // An empty table is a valid outcome here, so the lookup is checked only when records were
  // loaded.
  if (table.Count() > 0) {
    EXPECT_TRUE(table.Find(20, &position));
  }
  std::remove(path.c_str());
  return table.Count();
}

TEST(KeyWordTable, LoadsSectionOneThroughTheSystemFileReader) {
  std::vector<uint8_t> section = KeywordSectionBytes({{10, 0, 7}, {20, 10, 7}});
  EXPECT_EQ(CountThroughSysFile(section, kxwhost::kKeywordSectionFile), 2);
  // A count that promises more records than the section holds gives an empty table.
  std::vector<uint8_t> promised = section;
  // Raises the low byte of the little-endian count from 2 to 3 while the bytes of only two records
  // follow.
  promised[0] = 3;
  EXPECT_EQ(CountThroughSysFile(promised, kxwhost::kKeywordSectionFile), 0);
  EXPECT_EQ(CountThroughSysFile(section, "OTHER"), 0);

  // With no file behind the reader the constructor must still give a usable, empty table.
  std::unique_ptr<HostSysFile, HostDelete> missing(HostSysFileNew());
  HostSysFileInit(missing.get(),
                  (testing::TempDir() + "no-such-file.kw").c_str(),
                  kxwhost::kKeywordSectionFile);
  KeyWordTable table(missing.get());
  EXPECT_EQ(table.Count(), 0);
}

}  // namespace
