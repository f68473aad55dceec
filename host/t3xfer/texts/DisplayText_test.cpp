#include "texts/DisplayText.h"

#include <gtest/gtest.h>

#include <string>

namespace t3xfer {
namespace {

// Terminal control sequences, as a name or a source account may hold them, come out as
// text that says what they were; everything else is kept.
TEST(DisplayText, ControlCharactersAreMadeVisible) {
  struct Case {
    std::string text;
    bool utf8;
    std::string shown;
  };
  const Case cases[] = {
      {"Evil\x1b[2J Trust", true, "Evil\\x1b[2J Trust"},             // clear the screen
      {"\x1b]0;pwned\x07WILSON", true, "\\x1b]0;pwned\\x07WILSON"},  // set the window title
      {"two\nlines\r\tand\x7f", true, "two\\nlines\\r\\tand\\x7f"},
      {std::string("nul\0end", 7), true, "nul\\x00end"},
      {"C:\\x1b is text", true, "C:\\\\x1b is text"},  // a backslash is doubled: no mistaking
      {"\xC2\x9B"
       "2J \xC2\x85",
       true,
       "\\x9b2J \\x85"},  // C1 controls, CSI and NEL, in UTF-8
      {"D\xC3\xA9penses \xC2\xA0\xE2\x82\xAC", true, "D\xC3\xA9penses \xC2\xA0\xE2\x82\xAC"},
      {"L\xE9vesque \x9B"
       "2J",
       true,
       "L\xE9vesque \x9B"
       "2J"},  // not UTF-8: left as it is
      {"L\xE9vesque \x9B"
       "2J\x1b",
       false,
       "L\xE9vesque \\x9b2J\\x1b"},  // C1 of ISO 8859
      {"", true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeControlsVisible(c.text, c.utf8), c.shown) << c.text << " utf8=" << c.utf8;
    // Only a backslash is written otherwise than it is in a text without controls.
    std::string doubled;
    for (char ch : c.text) doubled += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    EXPECT_EQ(HoldsControls(c.text, c.utf8), c.shown != doubled) << c.text;
  }
}

TEST(DisplayText, HostTextIsConvertedThenMadeVisible) {
  // This test binary's display is UTF-8 unless the caller's locale says otherwise.
  if (!DisplayIsUtf8()) GTEST_SKIP() << "display is not UTF-8";
  EXPECT_EQ(ForDisplay("Qu\xE9"
                       "bec\x1b[2J\x9B"),
            "Qu\xC3\xA9"
            "bec\\x1b[2J\xE2\x80\xBA");
  EXPECT_EQ(ForDisplayAsIs("evil\x1b[2J\n.xtr"), "evil\\x1b[2J\\n.xtr");
}

}  // namespace
}  // namespace t3xfer
