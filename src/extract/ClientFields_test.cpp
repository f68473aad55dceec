#include "extract/ClientFields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "ExtractFixture.h"

using namespace kx;

namespace {

TEST(ClientFields, YearOfYearEnd) {
  const struct {
    std::string text;
    int year;
  } cases[] = {
      {"31-12-2023", 2023},
      {"30-06-24", 24},
      {"01-01-99x", 99},
      {"31-12-", 0},
      {"31-12", 0},
      {"", 0},
      {"01-01-99999999999", std::numeric_limits<int32_t>::max()},
      {"01-01--99999999999", std::numeric_limits<int32_t>::min()},
      // Cleaning cut the date short; what it left behind in the buffer is not read.
      {std::string("31-12\0-2023", 11), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(YearOfYearEnd(c.text.c_str()), c.year) << c.text;
}

// The year n of a block reads the field as cleaned: a masked date is no date.
TEST(ClientFields, ClientYearEndReadsTheCleanedField) {
  const struct {
    const char* field;
    int year;
  } cases[] = {{"  31-12-2023  ", 2023}, {"DD-MM-2023", 0}, {"____/2023", 0}};
  for (const auto& c : cases) {
    kxtest::LoadedClient client(kXferTypeFernwick, {{kClientYearEndField, c.field}});
    ASSERT_TRUE(client.ok());
    EXPECT_EQ(ClientYearEnd(), c.year) << c.field;
  }
}

}  // namespace
