// Display of host text: the choice of character set is made once per process from the
// locale variables.
#include "texts/DisplayText.h"

#include <cctype>
#include <cstdlib>

#include "texts/Cp1252.h"

namespace t3xfer {
namespace {

bool IsSet(const char* value) { return value != nullptr && value[0] != '\0'; }

// "UTF-8" or "utf8" in any letter case, as locale names write the character set.
bool NamesUtf8(std::string_view name) {
  std::string folded;
  for (char c : name) {
    if (c != '-') folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return folded.find("utf8") != std::string::npos;
}

}  // namespace

bool DisplayIsUtf8() {
  static const bool utf8 =
      LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  return utf8;
}

bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  for (const char* value : {lcAll, lcCtype, lang}) {
    if (IsSet(value)) return NamesUtf8(value);
  }
  return true;
}

namespace {

// Calls visit(code, control) for each character of text from its start: its code
// (the byte, or the code point of a UTF-8 C1 control) and whether it is a control
// character.
template <typename Visit>
void EachCharacter(std::string_view text, bool utf8, Visit visit) {
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // A C1 control is U+0080-U+009F: in UTF-8 the two bytes C2 80-9F.
    const bool c1 = utf8 ? byte == 0xC2 && at + 1 < text.size() &&
                               (static_cast<unsigned char>(text[at + 1]) & 0xE0) == 0x80
                         : byte >= 0x80 && byte <= 0x9F;
    const unsigned code = c1 && utf8 ? static_cast<unsigned char>(text[at + 1]) : byte;
    const size_t length = c1 && utf8 ? 2 : 1;
    visit(code, c1 || code < 0x20 || code == 0x7F);
    at += length;
  }
}

}  // namespace

std::string MakeControlsVisible(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  EachCharacter(text, utf8, [&](unsigned code, bool control) {
    static constexpr char kHex[] = "0123456789abcdef";
    if (code == '\\') {
      out += "\\\\";
    } else if (code == '\n') {
      out += "\\n";
    } else if (code == '\r') {
      out += "\\r";
    } else if (code == '\t') {
      out += "\\t";
    } else if (control) {
      out += "\\x";
      out += kHex[code >> 4];
      out += kHex[code & 0xF];
    } else {
      out += static_cast<char>(code);
    }
  });
  return out;
}

bool HoldsControls(std::string_view text, bool utf8) {
  bool holds = false;
  EachCharacter(text, utf8, [&](unsigned, bool control) { holds = holds || control; });
  return holds;
}

std::string ForDisplay(std::string_view hostText) {
  return MakeControlsVisible(InDisplayCharset(hostText), DisplayIsUtf8());
}

std::string InDisplayCharset(std::string_view hostText) {
  return DisplayIsUtf8() ? Cp1252ToUtf8(hostText) : std::string(hostText);
}

std::string ForDisplayAsIs(std::string_view displayText) {
  return MakeControlsVisible(displayText, DisplayIsUtf8());
}

std::string HostTextOf(std::string_view commandLineText) {
  return DisplayIsUtf8() ? Utf8ToCp1252(commandLineText, nullptr) : std::string(commandLineText);
}

size_t DisplayWidth(std::string_view displayText) {
  if (!DisplayIsUtf8()) return displayText.size();
  size_t width = 0;
  for (char c : displayText)
    width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // continuation bytes add nothing
  return width;
}

}  // namespace t3xfer
