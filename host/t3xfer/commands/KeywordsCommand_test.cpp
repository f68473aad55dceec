// t3xfer keywords: building a keyword file from its source table and listing it again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CommandFixture_test.h"

namespace t3xfertest {
namespace {

using testing::HasSubstr;

TEST_F(T3xferTest, KeywordFileBuildsShowsAndRebuildsIdentically) {
  std::string kw = SampleKeywords();
  Result shown = Run("keywords show kw.bin");
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out.rfind("# keyword\tgroup\tvalue_type\tdata_type\tclass\tname\n", 0), 0u);
  Write("again.tsv", shown.out);
  ASSERT_EQ(Run("keywords build again.tsv again.bin").status, 0);
  EXPECT_EQ(ReadFile(dir_.path() / "again.bin"), ReadFile(kw));

  // A name with a backslash is listed as it is, and builds the same file again; one with
  // a control character is listed in its visible form.
  Write("names.tsv", "1\t1\t1\t0\t0\tLine 1 \\ total\n2\t2\t1\t0\t0\tEsc\x1b[2J\x7f\n");
  ASSERT_EQ(Run("keywords build names.tsv names.bin").status, 0);
  const Result names = Run("keywords show names.bin");
  EXPECT_THAT(names.out, HasSubstr("\n1\t1\t1\t0\t0\tLine 1 \\ total\n"));
  EXPECT_THAT(names.out, HasSubstr("\n2\t2\t1\t0\t0\tEsc\\x1b[2J\\x7f\n"));
  EXPECT_EQ(names.out.find_first_of("\x1b\x7f"), std::string::npos);

  Write("bad.tsv", "1\t0\t1\t0\t0\n# comment\n2\t0\tx\t0\t0\n");
  Result bad = Run("keywords build bad.tsv bad.bin");
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.err, HasSubstr("bad.tsv: line 3: value_type \"x\" is not a whole number"));
  EXPECT_FALSE(fs::exists(dir_.path() / "bad.bin"));
  Result notKw = Run("keywords show bad.tsv");
  EXPECT_EQ(notKw.status, 5);
  EXPECT_THAT(
      notKw.err,
      HasSubstr(
          "keyword file \"bad.tsv\" is a keyword source table, not a built keyword file: build one "
          "with 't3xfer keywords build bad.tsv KWFILE'"));
  Write("other.bin", std::string("\x01\x02\0\0", 4));
  EXPECT_THAT(Run("keywords show other.bin").err, HasSubstr("is not a keyword file"));
  Write("empty.bin", "");
  EXPECT_THAT(Run("keywords show empty.bin").err, HasSubstr("keyword file \"empty.bin\" is empty"));
  // An extraction file given where the keyword file belongs is not taken for a table.
  Write("clients.xtr", "#{FW3 T3 extract 2024.2 V2024\nx\n####\n");
  Result swapped = Run("keywords show clients.xtr");
  EXPECT_EQ(swapped.status, 5);
  EXPECT_THAT(
      swapped.err,
      HasSubstr("keyword file \"clients.xtr\" is an extraction file (its first line is \"#{...\"), "
                "not a keyword file"));
}

}  // namespace
}  // namespace t3xfertest
