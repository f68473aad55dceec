/*
 * Checks the texts the converter's hook gives for chosen fields. Each row names a field, the raw
 * texts its block holds and the text expected back; the last test instead loads a client and reads
 * it through the field accessors.
 */
#include "converters/XFer3Quillan.h"

#include <gtest/gtest.h>

#include <string>

#include "HookCases.h"
#include "TableHash.h"

using namespace kx;

namespace {

using kxtest::HookCase;

// The span points into the list's backing array, which lasts only until the calling expression
// ends, so it must not be kept.
void Expect(std::initializer_list<HookCase> cases) {
  kxtest::ExpectHookCases(kXferTypeQuillan, std::span<const HookCase>(cases.begin(), cases.size()));
}

TEST(QuillanHookTest, AnswersForItsFieldNumbersOnly) {
  XFer3Quillan converter;
  EXPECT_STREQ(converter.VersionTag(), "V2024");
  // The 179 fields of its rules, as they were checked against the package's encodings.
  const std::vector<int> fields = kxtest::HookFields(converter);
  // Replacing one ruled field by another leaves the count at 179 but changes the hash, so a
  // changed field set shows here.
  EXPECT_EQ(fields.size(), 179u);
  EXPECT_EQ(kxtest::TableHash(fields), "87ce24ab0d6fb662");
  kxtest::ExpectUnruledFieldsUntouched(converter);
  for (int field : {5, 523, 8, 534, 1366})
    EXPECT_TRUE(converter.FieldHook(field, nullptr)) << field;
  // Rules of the other package only.
  for (int field : {12, 36, 901, 1012, 1223, 1280, 1337, 1440, 1443, 1444, 1445}) {
    EXPECT_FALSE(converter.FieldHook(field, nullptr)) << field;
  }
}

// Field 21 takes the unit from 22 and puts it in front with a hyphen; 561 puts 560 in front, with
// no stray blank when 560 is empty.
TEST(QuillanHookTest, SharedRules) {
  Expect({
      {8, {{8, "123 456 789"}}, "123-456-789"},
      {9, {{9, "A1B 2C3"}}, "A1B2C3"},
      {21, {{21, "12 Main St"}, {22, "Apt 4"}}, "4-12 Main St"},
      {24, {{24, "Nouveau-Brunswick"}}, "8"},
      {943, {{943, "Nunavut"}}, "18"},
      {561, {{560, "John"}, {561, "Smith"}}, "John Smith"},
      {561, {{561, "Smith"}}, "Smith"},
      {1222, {{1222, "29-02-2020"}}, "29-02-2021"},
      {1229, {{1229, "50"}}, "0.5000"},
      {1389, {{1389, "2023"}}, "31-12-2023"},
      {1442, {{1442, "Miss"}}, "5"},
  });
}

TEST(QuillanHookTest, FieldsWithoutRulesHere) {
  Expect({
      {12, {{12, "123 456 789"}}, "123 456 789"},
      {1223, {{1223, "12.5"}}, "12.5"},
      {1440, {{1440, "John Smith"}}, "John Smith"},
  });
}

// Field 5 is upper-cased before the comparison, so "true" passes; 1366 must match "True" exactly,
// and a mismatch gives 2, not an empty text.
TEST(QuillanHookTest, YesFlags) {
  Expect({
      {5, {{5, "true"}}, "1"},
      {42, {{42, "True"}}, "1"},
      {523, {{523, "TRUE"}}, "1"},
      {5, {{5, "T"}}, ""},
      {5, {{5, "Yes"}}, ""},
      {5, {}, ""},
      {1366, {{1366, "True"}}, "1"},
      {1366, {{1366, "TRUE"}}, "2"},
      {1369, {{1369, "5"}}, "2"},
      {1369, {}, "2"},
  });
}

// Unlisted values take the table's default: 7 gives 3 in field 770. "t3m" misses the
// case-sensitive special code and ends empty through the default 0.
TEST(QuillanHookTest, CodesByValue) {
  Expect({
      {562, {{562, "1"}}, "1"},
      {666, {{666, "2"}}, "2"},
      {770, {{770, "7"}}, "3"},
      {562, {}, "3"},
      {939, {{939, "1"}}, "5"},
      {939, {{939, "2"}}, "8"},
      {939, {}, "8"},
      {1399, {}, "2"},
      {1399, {{1399, "900"}}, "1"},
      {1399, {{1399, "5"}}, "2"},
      {1400, {{1400, "901"}}, "32"},
      {1400, {{1400, "4"}, {1397, "QC"}}, ""},
      {1404, {{1404, "T3M"}}, "18"},
      {1404, {{1404, "t3m"}}, ""},
      {1404, {{1404, "161"}}, "10"},
  });
}

TEST(QuillanHookTest, ScaledPercentages) {
  Expect({
      {645, {{645, "50"}}, "5000.0000"},
      {1332, {{1332, "0.5"}}, "50.0000"},
      {1206, {}, ""},
  });
}

// The run from 915 ends at 925, so 926 adds nothing. Amounts that cancel out give an empty text,
// not "0.00".
TEST(QuillanHookTest, ElevenAmountSums) {
  Expect({
      {903, {}, ""},
      {903, {{903, "100.00"}, {904, "-100.00"}}, ""},
      {903, {{903, "1.50"}, {913, "2.25"}}, "3.75"},
      {915, {{916, "10"}, {925, "5.5"}}, "15.50"},
      {915, {{926, "10"}}, ""},
  });
}

// An empty text begins every word, so the first entry wins; "A common shares" is longer than its
// word and gets 6.
TEST(QuillanHookTest, ShareClassesByPrefix) {
  Expect({
      {1342, {{1342, "a com"}}, "1"},
      {1347, {{1347, "B com"}}, "2"},
      {1352, {{1352, "A pref"}}, "3"},
      {1357, {{1357, "b preferred"}}, "4"},
      {1362, {{1362, "Common"}}, "6"},
      {1362, {{1362, "A common shares"}}, "6"},
      {1342, {}, "1"},
  });
}

TEST(QuillanHookTest, SuffixAppendedWhenItHasData) {
  Expect({
      {1421, {{1421, "Smith"}, {1422, "Jr"}}, "Smith Jr"},
      {1424, {{1424, "Smith"}}, "Smith"},
      {1424, {{1425, "III"}}, "III"},
  });
}

TEST(QuillanHookTest, ComputedFieldsWithoutALine) {
  kxtest::LoadedClient client(kXferTypeQuillan, {{916, "1.00"}});
  ASSERT_TRUE(client.ok());
  // Field 915 is not in the package's sequence; its text is the hook's sum of 915 to 925.
  EXPECT_EQ(HasFieldLine(915), 0);
  EXPECT_STREQ(FieldText(915), "1.00");
  EXPECT_TRUE(HasData(1399));
}

}  // namespace
