/*
 * Checks that a small code and a name index are packed into one number, and that the number is
 * turned back into text through a lookup with a short and an overlong name.
 */
#include "model/NameTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kx;

namespace {

class TwoNames : public NameLookup {
 public:
  const char* GetName(int index) const override {
    if (index == 1) return "Smith Family Trust";
    if (index == 2) return long_.c_str();
    return nullptr;
  }

 private:
  std::string long_ = std::string(100, 'n');
};

TEST(CodeWithNameTest, CombinesSmallCodesOnly) {
  // 3 + 5 x 128 = 643.
  EXPECT_EQ(CodeWithName(3, 5), 643);
  EXPECT_EQ(CodeWithName(127, 5), 127);
  EXPECT_EQ(CodeWithName(3, 512), 3);
  EXPECT_EQ(CodeWithName(-1, 5), -1);
  EXPECT_EQ(CodeWithName(3, -1), 3);
  EXPECT_EQ(CodeWithName(126, 511), 126 + 511 * 128);
}

TEST(CodeWithNameTest, DisplayText) {
  const TwoNames names;
  char out[71];
  CodeWithNameText(names, 42, out);
  EXPECT_STREQ(out, "42");
  CodeWithNameText(names, CodeWithName(3, 1), out);
  EXPECT_STREQ(out, "3\xF1  Smith Family Trust");
  // Index 9 has no name, so the code is shown alone.
  CodeWithNameText(names, CodeWithName(3, 9), out);
  EXPECT_STREQ(out, "3");
  CodeWithNameText(names, CodeWithName(3, 2), out);
  // The code and separator take 4 characters, leaving room for 66 of the 100.
  EXPECT_EQ(std::strlen(out), 70u);
  EXPECT_EQ(std::string(out).substr(0, 4), "3\xF1  ");
}

}  // namespace
