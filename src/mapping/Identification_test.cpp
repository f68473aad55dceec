// Steps 1 and 2 of the mapping: identification, trust type, code lists and the trust
// with its trustees.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MappingFixture.h"
#include "kxwhost/Formats.h"
#include "mapping/Schedules.h"

using namespace kx;

namespace kxtest {
namespace {

// A fixed record, mapped through Identification.
struct Identified {
  // The client receives a lambda that lets the mapping write its fixed part into record, so record
  // has to exist before client. Members are initialised in the order they are declared, so record
  // must stay declared above client.
  Identified(int xferType, const FieldMap& fields)
      : client(xferType, fields,
               [this](TableMgr& table) { Identification(FixedRecord(record.data()), table); }) {}
  TableMgr& table() { return client.table(); }
  // The Cells of the first Column of a keyword written at the top level.
  std::vector<CellView> Top(int keyword) { return Cells(client.First(keyword)); }
  // The trust-type Column: the one holding a Cell 30039 (code lists hold none).
  Column* TrustType() {
    for (Column* column : Chain(client.table(), kTrustTypeKeyword)) {
      if (!CellsOf(column, kTrustTypeKeyword).empty()) return column;
    }
    return nullptr;
  }

  std::vector<unsigned char> record = std::vector<unsigned char>(kxwhost::FixedRec::kSize, 0);
  MappedClient client;
};

// The code values of a list in the order of its Cells, so comparing with a vector checks the order
// as well as the codes.
std::vector<int32_t> Codes(Column* list) {
  std::vector<int32_t> codes;
  for (const CellView& cell : CellsOf(list, 30044)) codes.push_back(cell.value);
  return codes;
}

TEST(Identification, EmptyClientStillGetsTrustTypeCodeListAndDate) {
  Identified id(2, {});
  const std::vector<Column*> types = Chain(id.table(), kTrustTypeKeyword);
  ASSERT_EQ(types.size(), 2u);  // the trust type and the first code list
  const std::vector<CellView> typeCells = Cells(types[0]);
  ASSERT_EQ(typeCells.size(), 1u);
  EXPECT_EQ(typeCells[0].keyword, kTrustTypeKeyword);
  EXPECT_EQ(typeCells[0].value, 0);
  EXPECT_TRUE(Cells(types[1]).empty());
  const std::vector<CellView> date = id.Top(30003);
  ASSERT_EQ(date.size(), 1u);
  // An empty date still gives a Cell with an empty text, unlike 30040 and 30010, which are left
  // out without data.
  EXPECT_EQ(date[0].text, "");
  EXPECT_TRUE(id.Top(30040).empty());
  EXPECT_TRUE(id.Top(30010).empty());
}

TEST(Identification, FixedRecordAndDateOneYearOn) {
  // The part after the second dash is read as a number and raised by one: 2023 gives 2024, an
  // empty year counts as 0 and gives 1, and 99x is read up to the x and gives 100. A text without
  // that part, such as 3112, stays as it is. In the last two rows a year at or beyond 2147483647
  // ends at 2147483647 and does not wrap.
  const struct {
    const char* date;
    const char* oneYearOn;
  } cases[] = {
      {"31-12-2023", "31-12-2024"},
      {"31-12-", "31-12-1"},
      {"3112", "3112"},
      {"01-01-99x", "01-01-100"},
      {"01-01-2147483647", "01-01-2147483647"},
      {"01-01-99999999999", "01-01-2147483647"},
  };
  for (const auto& c : cases) {
    Identified id(2, {{1031, "Smith Family Trust"}, {1032, c.date}, {1029, "F"}});
    const std::vector<CellView> date = id.Top(30003);
    ASSERT_EQ(date.size(), 1u);
    EXPECT_EQ(date[0].text, c.oneYearOn) << c.date;
  }
  Identified id(2, {{1031, "Smith Family Trust"}, {1032, "31-12-2023"}, {1029, "F"}});
  // Month and day are packed as month * 100 + day in little-endian order: 31-12 gives 12 * 100 +
  // 31 = 1231.
  EXPECT_EQ(kxwhost::GetLE32(id.record.data(), kxwhost::FixedRec::kMonthDay), 1231);
  EXPECT_EQ(id.record[kxwhost::FixedRec::kCode], '2');
  // The name has 18 characters; comparing 20 bytes also checks that it is padded with blanks,
  // since the record started out as zeros.
  EXPECT_EQ(std::memcmp(id.record.data() + kxwhost::FixedRec::kName, "Smith Family Trust  ", 20),
            0);
}

TEST(Identification, FreeTextKindCarriesItsNameIndex) {
  Identified id(2, {{1399, "1"}, {1400, "3"}, {1401, "Spousal trust"}, {1368, "Name"}});
  const std::vector<CellView> kind = CellsOf(id.TrustType(), kTrustKindKeyword);
  ASSERT_EQ(kind.size(), 1u);
  // The Cell value packs two numbers, index * 128 + kind: with name index 1 and kind 3 it is 131.
  // The division gets the index back and the remainder the kind.
  const int index = kind[0].value / 128;
  EXPECT_EQ(kind[0].value % 128, 3);
  ASSERT_GE(index, 1);
  EXPECT_STREQ(id.table().GetName(index), "Spousal trust");
  const std::vector<CellView> name = id.Top(30040);
  ASSERT_EQ(name.size(), 1u);
  EXPECT_EQ(name[0].value, 1);
  EXPECT_EQ(name[0].text, "Name");
  // Fernwick always fills field 1369 ("1" for 5, else "2").
  ASSERT_EQ(id.Top(30822).size(), 1u);
  EXPECT_EQ(id.Top(30822)[0].value, 2);
}

TEST(Identification, OtherKindIsTheCodeItself) {
  Identified id(2, {{1399, "1"}, {1400, "5"}});  // Fernwick code 5 reads 35
  const std::vector<CellView> kind = CellsOf(id.TrustType(), kTrustKindKeyword);
  ASSERT_EQ(kind.size(), 1u);
  // 35 is below 128, so the name index in the upper part is 0, which agrees with the name table
  // having no entry 1.
  EXPECT_EQ(kind[0].value, 35);
  EXPECT_EQ(id.table().GetName(1), nullptr);
}

TEST(Identification, TrustTypeWithoutKindStillWritesTheCommonCells) {
  Identified id(
      2,
      {{1399, "3"}, {1400, "1"}, {1367, "Name"}, {1397, "ON"}, {1366, "4"}, {1398, "123456789"}});
  Column* type = id.TrustType();
  ASSERT_NE(type, nullptr);
  // The value of field 1399 becomes the instance of the trust-type Column, here 3. With that type
  // the kind in field 1400 is not written, although it has data.
  EXPECT_EQ(type->Instance(), 3);
  EXPECT_TRUE(CellsOf(type, kTrustKindKeyword).empty());
  EXPECT_TRUE(id.Top(30040).empty());
  ASSERT_EQ(id.Top(30010).size(), 1u);
  EXPECT_EQ(id.Top(30010)[0].value, 9);  // Ontario
  ASSERT_EQ(id.Top(30036).size(), 1u);
  EXPECT_EQ(id.Top(30036)[0].value, 4);
  ASSERT_EQ(id.Top(30041).size(), 1u);
  EXPECT_EQ(id.Top(30041)[0].text, "123-456-789");
}

TEST(Identification, CodeListAWithTextColumnsAndCode39FromField1384) {
  Identified id(2,
                {{1373, "Note"},
                 {1375, "1"},
                 {1377, "True"},
                 {1378, "2022"},
                 {1379, ""},
                 {1380, "2021"},
                 {1384, "1.00"},
                 {1385, "yes"}});
  const std::vector<Column*> lists = Chain(id.table(), kTrustTypeKeyword);
  ASSERT_EQ(lists.size(), 2u);  // no second list outside Quebec
  // In row order; code 3 has its text but not its flag, 40 a flag that is not a yes.
  EXPECT_EQ(Codes(lists[1]), (std::vector<int32_t>{17, 6, 26, 39}));
  const std::vector<CellView> cells = CellsOf(lists[1], 30044);
  ASSERT_EQ(cells.size(), 4u);
  // Code 17 links a Column with its text from field 1373; a code without further data, such as the
  // third, has no link.
  ASSERT_NE(cells[0].sub, nullptr);
  EXPECT_EQ(Cells(cells[0].sub)[0].text, "Note");
  EXPECT_EQ(cells[1].value, 6);
  ASSERT_NE(cells[1].sub, nullptr);
  EXPECT_EQ(Cells(cells[1].sub)[0].keyword, 30244);
  // Field 1378 gives only the year 2022; the text is completed to the last day of that year.
  EXPECT_EQ(Cells(cells[1].sub)[0].text, "31-12-2022");
  EXPECT_EQ(cells[2].sub, nullptr);
}

TEST(Identification, CodeListBOnlyForQuebecAndOnlyPositiveAmounts) {
  const FieldMap fields = {{1386, "-5.00"}, {1387, "12.00"}, {1394, "1"}};
  Identified ontario(2, [&] {
    FieldMap f = fields;
    f[1397] = "ON";
    return f;
  }());
  // Only the trust type and the first list: without Quebec the second list is not even created as
  // an empty Column.
  EXPECT_EQ(Chain(ontario.table(), kTrustTypeKeyword).size(), 2u);

  Identified quebec(2, [&] {
    FieldMap f = fields;
    f[1397] = "QC";
    return f;
  }());
  const std::vector<Column*> lists = Chain(quebec.table(), kTrustTypeKeyword);
  ASSERT_EQ(lists.size(), 3u);
  // Field 1386 is negative and gives no code. Field 1387 gives 28, linked to its amount, and field
  // 1394 gives 8.
  EXPECT_EQ(Codes(lists[2]), (std::vector<int32_t>{28, 8}));
  const std::vector<CellView> cells = CellsOf(lists[2], 30044);
  ASSERT_NE(cells[0].sub, nullptr);
  const std::vector<CellView> amount = Cells(cells[0].sub);
  ASSERT_EQ(amount.size(), 1u);
  EXPECT_EQ(amount[0].keyword, 30681);
  // Amounts are held in cents: 12.00 gives 1200.
  EXPECT_EQ(amount[0].value, 1200);
}

// The Column of a trustee (1 or 2) of the trust Column.
Column* Trustee(MappedClient& trust, int number) {
  // The value of a Cell 30062 is the trustee's number and its link is the trustee's Column. A
  // number without a Cell ends in nullptr, which the tests use to check for absence.
  for (const CellView& cell : CellsOf(trust.First(30001), 30062)) {
    if (cell.value == number) return cell.sub;
  }
  return nullptr;
}

TEST(TrustSchedule, EmptyClientGetsTheTrustColumn) {
  MappedClient trust(3, {}, TrustSchedule);
  const std::vector<CellView> cells = Cells(trust.First(30001));
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells[0].keyword, 30001);
  EXPECT_EQ(cells[0].text, "");
  EXPECT_EQ(cells[1].keyword, 30486);
  EXPECT_EQ(cells[2].keyword, 30627);
  EXPECT_EQ(cells[2].value, 0);
  EXPECT_EQ(cells[3].keyword, 31395);
  EXPECT_EQ(cells[3].value, 1);
  ASSERT_NE(cells[3].sub, nullptr);
  const std::vector<CellView> contact = Cells(cells[3].sub);
  ASSERT_EQ(contact.size(), 1u);
  EXPECT_EQ(contact[0].keyword, 31387);
  EXPECT_EQ(contact[0].text, "");
}

TEST(TrustSchedule, OtherNamesLinkTheirText) {
  MappedClient trust(
      3, {{1444, "Trade name"}, {1445, "Text one"}, {1447, "Unused"}}, TrustSchedule);
  const std::vector<CellView> names = CellsOf(trust.First(30001), 30524);
  // Field 1447 has a text but its name has no data, and a text without its name gives no Cell.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].text, "Trade name");
  ASSERT_NE(names[0].sub, nullptr);
  EXPECT_EQ(Cells(names[0].sub)[0].keyword, 30217);
  EXPECT_EQ(Cells(names[0].sub)[0].text, "Text one");
}

TEST(TrustSchedule, TrusteeDependsOnItsNameFieldAlone) {
  // Trustee 1 has data in fields 1407 and 1408 but not in its name field 1421, so it gets no
  // Column; trustee 2 is written because 1424 has data.
  MappedClient trust(
      2, {{1407, "Mr"}, {1408, "Street 1"}, {1424, "Second"}, {1433, "QC"}}, TrustSchedule);
  EXPECT_EQ(Trustee(trust, 1), nullptr);
  Column* second = Trustee(trust, 2);
  ASSERT_NE(second, nullptr);
  const std::vector<CellView> cells = Cells(second);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].keyword, 30013);
  EXPECT_EQ(cells[0].text, "Second");
  EXPECT_EQ(cells[1].keyword, 30015);
  // Quebec is 2 in this code set; the owner Column of an income statement writes 1 for it.
  EXPECT_EQ(cells[1].value, 2);
}

TEST(TrustSchedule, Position7ByConverterAndTrusteesInOrder) {
  const FieldMap fields = {{1421, "First"},
                           {1416, "F-1416"},
                           {1417, "Q-1417"},
                           {1420, "unmapped"},
                           {1424, "Second"},
                           {1436, "T2-1436"}};
  // The same fields run through both converters: 2 takes field 1416 under keyword 30031, 3 takes
  // field 1417 under 31513, and the keyword of the other one must stay absent.
  for (int xferType : {2, 3}) {
    MappedClient trust(xferType, fields, TrustSchedule);
    EXPECT_EQ(Instances(trust.table(), 30062), (std::vector<int32_t>{1, 2}));
    const int keyword = xferType == 2 ? 30031 : 31513;
    const int other = xferType == 2 ? 31513 : 30031;
    const std::vector<CellView> first = CellsOf(Trustee(trust, 1), keyword);
    ASSERT_EQ(first.size(), 1u) << xferType;
    EXPECT_EQ(first[0].text, xferType == 2 ? "F-1416" : "Q-1417");
    EXPECT_TRUE(CellsOf(Trustee(trust, 1), other).empty());
    // 30013 and position 7 only: field 1420 stays unmapped.
    EXPECT_EQ(Cells(Trustee(trust, 1)).size(), 2u);
    // Fernwick blocks carry no field 1436.
    const std::vector<CellView> second = CellsOf(Trustee(trust, 2), keyword);
    ASSERT_EQ(second.size(), xferType == 3 ? 1u : 0u);
    if (xferType == 3) {
      EXPECT_EQ(second[0].text, "T2-1436");
    }
  }
}

}  // namespace
}  // namespace kxtest
