// t3xfer count: the client blocks of an extraction file, also of one convert refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CommandFixture_test.h"

namespace t3xfertest {
namespace {

using testing::HasSubstr;

TEST_F(T3xferTest, CountPrintsABareNumber) {
  Write("two.xtr", "#{FW3 T3 extract 2024.2 V2024\nx\n####\ny\n#####\n");
  Result r = Run("count two.xtr");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "2\n");
  // A file the conversion would refuse keeps its count, with a warning that says why.
  Write("old.xtr", "#{FW3 T3 extract 2023.1 V2023\nx\n####\n");
  Write("empty.xtr", "");
  for (const char* file : {"old.xtr", "empty.xtr"}) {
    Result refused = Run(std::string("count ") + file);
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.out, file[0] == 'o' ? "1\n" : "0\n");
    EXPECT_THAT(refused.err,
                HasSubstr(std::string("t3xfer: warning: extraction file \"") + file + "\""));
    EXPECT_THAT(refused.err, HasSubstr("; convert refuses it\n"));
  }
  // One saved as UTF-16 is told as such, with how to convert it, not as a file without
  // a header.
  Write("utf16.xtr",
        std::string("\xFF\xFE#\0{\0F\0W\0"
                    "3\0\n\0",
                    14));
  Result utf16 = Run("count utf16.xtr");
  EXPECT_EQ(utf16.status, 0);
  EXPECT_EQ(utf16.out, "0\n");
  EXPECT_EQ(utf16.err,
            "t3xfer: warning: \"utf16.xtr\" is UTF-16 (little-endian) with a byte-order mark; the "
            "conversion reads Windows-1252. Give --input-encoding utf-16 to convert it, or "
            "--input-encoding windows-1252 to read it as it is.\n");
  Result missing = Run("count none.xtr");
  EXPECT_EQ(missing.status, 3);
  EXPECT_THAT(missing.err, HasSubstr("cannot open extraction file"));
}

}  // namespace
}  // namespace t3xfertest
