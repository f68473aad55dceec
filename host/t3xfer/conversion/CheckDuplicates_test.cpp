// check names the blocks of a file that repeat a source account, among many that do not:
// the same client again, the same source account and year with another name, and the
// same source account in another year, each with the first block it matches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CheckFixture_test.h"
#include "ExtractFixture.h"
#include "extract/XferProg.h"

namespace checktest {
namespace {

using testing::HasSubstr;

kxtest::FieldMap Client(const std::string& account, const std::string& name,
                        const std::string& yearEnd) {
  return kxtest::FieldMap{{1028, account}, {1031, name}, {1032, yearEnd}};
}

TEST_F(CheckTest, RepeatedSourceAccountsAmongUniqueOnesAreNamedExactly) {
  // Blocks 1-40 of source accounts of their own, but for these.
  std::vector<kxtest::FieldMap> blocks;
  for (int i = 1; i <= 40; ++i)
    blocks.push_back(Client("U" + std::to_string(i), "Trust " + std::to_string(i), "31-12-2023"));
  blocks[1] = Client("WILSON404", "Estate of Wilson", "31-12-2023");
  blocks[9] = blocks[1];                                                   // the same client
  blocks[19] = Client("WILSON404", "Wilson Spousal Trust", "31-12-2023");  // another name
  blocks[24] = blocks[19];                                                 // block 20 again
  blocks[29] = Client("WILSON404", "Estate of Wilson", "31-12-2022");      // another year
  dir_.Write("repeats.xtr", kxtest::ExtractFile(kx::kXferTypeFernwick, blocks));

  const Result r = Run("check repeats.xtr --keywords kw.bin --year 2024");
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  for (const char* told : {
           "source account WILSON404, \"Estate of Wilson\", year 2023: duplicate (already "
           "converted as account 2 (same client, block 2 of this file))\n"
           "  warning: source account WILSON404 also in block 2\n",
           "source account WILSON404, \"Wilson Spousal Trust\", year 2023: would be stored as "
           "account 20\n"
           "  warning: source account WILSON404 is also account 2 (Estate of Wilson), stored by "
           "block 2 of this file\n"
           "  warning: source account WILSON404 also in block 2\n",
           "source account WILSON404, \"Wilson Spousal Trust\", year 2023: duplicate (already "
           "converted as account 20 (same client, block 20 of this file))\n"
           "  warning: source account WILSON404 also in block 2\n",
           "source account WILSON404, \"Estate of Wilson\", year 2022: would be stored as account "
           "30\n"
           "  warning: source account WILSON404 also in block 2\n",
           "40 client blocks: 38 would be stored, 0 skipped, 0 failed, 2 already converted; 4 with "
           "diagnostics.",
       }) {
    EXPECT_THAT(r.out, HasSubstr(told));
  }
  // Only the four blocks after the first of the repeated source account are told.
  size_t titles = 0;
  for (size_t at = r.out.find("client "); at != std::string::npos;
       at = r.out.find("\nclient ", at + 1))
    ++titles;
  EXPECT_EQ(titles, 4u) << r.out;
}

}  // namespace
}  // namespace checktest
