#include "converters/ValueParsers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/Numbers.h"
#include "extract/FieldAccess.h"

using namespace kx;

namespace {

// A field text buffer holding `text`, as the hooks receive it.
struct TextBuffer {
  explicit TextBuffer(const std::string& text) {
    std::snprintf(bytes, sizeof bytes, "%s", text.c_str());
  }
  char bytes[kGetFieldBufferSize];
};

// One text with its code in either set; both are 0 when no form matches.
struct ProvinceCase {
  const char* text;
  int firstSet;
  int secondSet;
};

TEST(ProvinceCodeTest, FormsGiveTheCodeOfEachSet) {
  const ProvinceCase cases[] = {
      {"Quebec", 2, 1},
      {"qc", 2, 1},
      {"(QUE)", 2, 1},
      {"P.Q.", 2, 1},
      {"6", 2, 1},
      {"Newfoundland", 3, 2},
      {"Terre-Neuve", 3, 2},
      {"10", 3, 2},
      {"PEI", 5, 3},
      {"Ile-du-Prince", 5, 3},
      {"Nova Scotia", 6, 4},
      {"N S", 6, 4},
      {"Nouveau-Brunswick", 8, 5},
      {"NB", 8, 5},
      {"Ontario", 9, 6},
      {"5", 9, 6},
      {"Manitoba", 10, 7},
      {"Sask", 11, 8},
      {"ALTA", 12, 9},
      {"AB", 12, 9},
      {"AB 1", 12, 9},
      {"ABC", 0, 0},
      {"B.C.", 13, 10},
      {"Colombie", 13, 10},
      {"1", 13, 10},
      {"11", 14, 11},
      {"Yukon", 14, 11},
      {"12", 15, 12},
      {"Northwest", 15, 12},
      {"NWT", 15, 12},
      {"NU", 16, 18},
      {"17", 16, 18},
      {"DE", 18, 13},
      {"13", 18, 13},
      {"NON-RESIDENT", 19, 14},
      {"NONE", 19, 14},
      {"", 0, 0},
      {"Texas", 0, 0},
      {"19", 13, 10},
  };
  for (const ProvinceCase& c : cases) {
    TextBuffer first(c.text);
    TextBuffer second(c.text);
    EXPECT_EQ(ProvinceCode(first.bytes, 0), c.firstSet) << c.text;
    EXPECT_EQ(ProvinceCode(second.bytes, kProvinceSecondSetKeyword), c.secondSet) << c.text;
  }
}

TEST(ProvinceCodeTest, UpperCasesTheText) {
  TextBuffer text("quebec");
  ProvinceCode(text.bytes, 0);
  EXPECT_STREQ(text.bytes, "QUEBEC");
}

TEST(TitleCodeTest, Titles) {
  // "MS." must be the whole text, so "Ms" and "Ms. Jones" give 0, while the other forms need only
  // begin it.
  const std::pair<const char*, int> cases[] = {
      {"Mrs", 2},
      {"MRS.", 2},
      {"Mr.", 1},
      {"mr", 1},
      {"Ms.", 5},
      {"Ms", 0},
      {"Ms. Jones", 0},
      {"Miss", 5},
      {"Dr.", 0},
      {"", 0},
  };
  for (const auto& [text, code] : cases) {
    TextBuffer buffer(text);
    EXPECT_EQ(TitleCode(buffer.bytes), code) << text;
  }
}

TEST(NineDigitsTest, ParseThenFormat) {
  // The fourth character decides the layout. A digit there means the first nine characters are
  // read as they stand, so "12345678" prints as 012-345-678. Otherwise groups of three are taken
  // from positions 0, 4 and 8, so "123/45" gives 12345. "-1" is out of range and prints as blanks.
  const std::pair<const char*, const char*> cases[] = {
      {"123 456 789", "123-456-789"},
      {"123-456-789", "123-456-789"},
      {"123456789", "123-456-789"},
      {"12345678", "012-345-678"},
      {"", "000-000-000"},
      {"-1", "           "},
      {"12", "000-000-012"},
      {"123/45", "000-012-345"},
      {"1234567890123", "123-456-789"},
      {"abc", "000-000-000"},
  };
  for (const auto& [text, expected] : cases) {
    // Nine digits, two dashes and the NUL; the blank form has the same length.
    char out[12];
    FormatNineDigits(ParseNineDigits(text), out);
    EXPECT_STREQ(out, expected) << text;
  }
}

TEST(NineDigitsTest, FormatRange) {
  char out[12];
  FormatNineDigits(999999999, out);
  EXPECT_STREQ(out, "999-999-999");
  FormatNineDigits(1000000000, out);
  EXPECT_STREQ(out, "           ");
}

TEST(DateTest, SplitLayouts) {
  struct Case {
    const char* text;
    int day, month, year;
  };
  // A separator is skipped only where one stands, so "15062023" splits as well. After leading
  // blanks ten characters are kept, which drops "xyz". A year below 100 gets 1900 added: 23
  // becomes 1923, and a missing year 1900.
  const Case cases[] = {
      {"15-06-2023", 15, 6, 2023},
      {"15/06/2023", 15, 6, 2023},
      {"15-06-23", 15, 6, 1923},
      {"15062023", 15, 6, 2023},
      {"  01/02/2003xyz", 1, 2, 2003},
      {"", 0, 0, 1900},
      {"7", 7, 0, 1900},
  };
  for (const Case& c : cases) {
    // Starting at -1 shows that all three results are written, even for an empty text.
    int day = -1, month = -1, year = -1;
    SplitDate(c.text, &day, &month, &year);
    EXPECT_EQ(day, c.day) << c.text;
    EXPECT_EQ(month, c.month) << c.text;
    EXPECT_EQ(year, c.year) << c.text;
  }
}

TEST(DateTest, AddYears) {
  // The year is completed before the addition: "01/01/99" is read as 1999 and becomes 2000. The
  // result is written with dashes whatever the separators were.
  const std::pair<const char*, const char*> cases[] = {
      {"28-02-2019", "28-02-2020"},
      {"29-02-2020", "29-02-2021"},
      {"01/01/99", "01-01-2000"},
      {"", "00-00-1901"},
  };
  for (const auto& [text, expected] : cases) {
    TextBuffer buffer(text);
    AddYearsToDate(buffer.bytes, 1);
    EXPECT_STREQ(buffer.bytes, expected) << text;
  }
}

TEST(DateTest, AddYearsSaturates) {
  TextBuffer buffer("01-01-2000");
  // The sum is formed in 64 bits and then limited to the int32 maximum, so it cannot wrap to a
  // negative year.
  AddYearsToDate(buffer.bytes, std::numeric_limits<int>::max());
  EXPECT_STREQ(buffer.bytes, "01-01-2147483647");
}

TEST(TextRewriteTest, YearEndDate) {
  // A ten-character text has its first six characters replaced, which keeps the year. Any other
  // length gets the prefix put in front, as the nine characters of "6/30/2022" show.
  const std::pair<const char*, const char*> cases[] = {
      {"30-06-2022", "31-12-2022"},
      {"2022", "31-12-2022"},
      {"6/30/2022", "31-12-6/30/2022"},
  };
  for (const auto& [text, expected] : cases) {
    TextBuffer buffer(text);
    YearEndDate(buffer.bytes, "31-12-");
    EXPECT_STREQ(buffer.bytes, expected) << text;
  }
  TextBuffer unchanged("2022");
  YearEndDate(unchanged.bytes, "");
  EXPECT_STREQ(unchanged.bytes, "2022");
}

TEST(TextRewriteTest, YearEndDateOnALongTextStaysInsideTheBuffer) {
  TextBuffer buffer(std::string(kGetFieldBufferSize - 1, 'x'));
  YearEndDate(buffer.bytes, "31-12-");
  EXPECT_EQ(std::strlen(buffer.bytes), kGetFieldBufferSize - 1);
  EXPECT_EQ(std::string(buffer.bytes).substr(0, 6), "31-12-");
}

}  // namespace
