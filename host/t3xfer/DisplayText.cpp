// Display of host text: the choice of character set is made once per process from the
// locale variables.
#include "DisplayText.h"

#include <cctype>
#include <cstdlib>

#include "Cp1252.h"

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

std::string ForDisplay(std::string_view hostText) {
  return DisplayIsUtf8() ? Cp1252ToUtf8(hostText) : std::string(hostText);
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
