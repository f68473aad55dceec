#include "texts/JsonWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace t3xfer {
namespace {

TEST(JsonWriter, CompactAndSpacedLayouts) {
  const auto write = [](JsonWriter& json) {
    json.BeginObject().Key("n").Number(-7).Key("none").Number(std::optional<int64_t>());
    json.Key("list").BeginArray().Bool(true).Null().HostText("x").EndArray();
    json.Key("empty").BeginObject().EndObject().Key("raw").Json("[1]").EndObject();
  };
  JsonWriter compact;
  write(compact);
  EXPECT_EQ(compact.Take(), R"({"n":-7,"none":null,"list":[true,null,"x"],"empty":{},"raw":[1]})");
  JsonWriter spaced(JsonWriter::Layout::Spaced);
  write(spaced);
  EXPECT_EQ(spaced.Take(),
            R"({"n": -7, "none": null, "list": [true, null, "x"], "empty": {}, "raw": [1]})");
}

// Line breaks go before the next element or the closing bracket; the compact layout has
// none. A document taken in parts is the whole document.
TEST(JsonWriter, LineBreaksAndPartsOfADocument) {
  JsonWriter json(JsonWriter::Layout::Spaced);
  json.BeginObject().Key("a").Number(1).LineBreak(" ").Key("rows").BeginArray();
  std::string document = json.Take();
  for (int row = 1; row <= 2; ++row) {
    json.LineBreak("  ").BeginObject().Key("row").Number(row).EndObject();
    document += json.Take();
  }
  json.LineBreak(" ").EndArray().LineBreak(" ").Key("empty").BeginArray().EndArray().EndObject();
  document += json.Take();
  EXPECT_EQ(document,
            "{\"a\": 1,\n \"rows\": [\n  {\"row\": 1},\n  {\"row\": 2}\n ],\n \"empty\": []}");
  JsonWriter compact;
  compact.BeginArray().Number(1).LineBreak(" ").Number(2).LineBreak(" ").EndArray();
  EXPECT_EQ(compact.Take(), "[1,2]");
}

TEST(JsonWriter, HostTextIsWindows1252WrittenAsUtf8WithControlsEscaped) {
  struct Case {
    const char* text;
    const char* compact;
    const char* spaced;
  };
  const Case cases[] = {
      {"Gagnon-L\xE9vesque \x80", "\"Gagnon-L\xC3\xA9vesque \xE2\x82\xAC\"", nullptr},
      {"say \"hi\" \\ back", R"("say \"hi\" \\ back")", nullptr},
      {"a\nb\tc\x01\x7F", R"("a\u000ab\u0009c\u0001\u007f")", R"("a\nb\u0009c\u0001\u007f")"},
      {"\x81", "\"\xEF\xBF\xBD\"", nullptr},  // undefined in the code page: U+FFFD
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JsonWriter().HostText(c.text).Take(), c.compact) << c.text;
    EXPECT_EQ(JsonWriter(JsonWriter::Layout::Spaced).HostText(c.text).Take(),
              c.spaced ? c.spaced : c.compact)
        << c.text;
  }
  EXPECT_EQ(JsonWriter().HostTexts({"a", "\xE9"}).Take(), "[\"a\",\"\xC3\xA9\"]");
  EXPECT_EQ(JsonWriter().HostText(std::string_view("\0", 1)).Take(), R"("\u0000")");
}

// The image's texts as show --json writes them.
TEST(JsonWriter, ImageTextsEscapeControlsAndGiveWindows1252AsUtf8) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\x01\x1F\x7F", "\"\\u000a\\u0001\\u001f\\u007f\""},
      {"Qu\xE9"
       "bec",
       "\"Qu\xC3\xA9"
       "bec\""},  // e acute
      {"\x80\x92\xA0\xFF",
       "\"\xE2\x82\xAC\xE2\x80\x99\xC2\xA0\xC3\xBF\""},  // euro, apostrophe, no-break space, y
                                                         // diaeresis
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonWriter().HostText(c.text).Take(), c.json) << c.text;
}

// A UTF-8 file name ("déjà.xtr") was read as Windows-1252 and so encoded twice.
TEST(JsonWriter, FileNamesThatAreUtf8AreNotEncodedTwice) {
  EXPECT_EQ(JsonWriter().FileName("d\xC3\xA9j\xC3\xA0.xtr").Take(), "\"d\xC3\xA9j\xC3\xA0.xtr\"");
  EXPECT_EQ(JsonWriter().FileName("q\xE9.xtr").Take(),
            "\"q\xC3\xA9.xtr\"");  // not UTF-8: Windows-1252
  EXPECT_EQ(JsonWriter().FileName("a\"b\n").Take(), R"("a\"b\u000a")");
  // The C1 controls of a UTF-8 name (CSI, U+009B, acts on some terminals as ESC [ does)
  // are escaped like the C0 ones; the letters around them are not.
  EXPECT_EQ(JsonWriter()
                .FileName("\xC2\x9B"
                          "2J\x1B]0;t\x07\xC2\xA0\xC3\x80.xtr")
                .Take(),
            "\"\\u009b2J\\u001b]0;t\\u0007\xC2\xA0\xC3\x80.xtr\"");
}

}  // namespace
}  // namespace t3xfer
