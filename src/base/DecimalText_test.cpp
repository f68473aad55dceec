/*
 * Checks CentsToText on both signs, on amounts below one unit and at the limits of int.
 */
#include "base/DecimalText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using namespace kx;

namespace {

TEST(CentsToText, Formats) {
  struct Case {
    int cents;
    const char* text;
  };
  const Case cases[] = {{12345, "123.45"},
                        {5, "0.05"},
                        {0, "0.00"},
                        {-5, "-0.05"},
                        {100, "1.00"},
                        {7, "0.07"},
                        {-123, "-1.23"},
                        {-50, "-0.50"},
                        {INT_MAX, "21474836.47"},
                        {INT_MIN, "-21474836.48"}};
  for (const Case& c : cases) {
    // Exactly the room INT_MIN needs: 12 characters and the NUL.
    char text[13];
    // Filled with non-zero bytes, so that a missing NUL would show.
    memset(text, '#', sizeof text);
    CentsToText(c.cents, text);
    EXPECT_STREQ(text, c.text);
  }
}

}  // namespace
