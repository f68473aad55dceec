// The host's text (Windows-1252) on a person's screen: converted to UTF-8 when the
// locale's character set is UTF-8 (or no locale is set, as on most current systems),
// given as stored otherwise. Used by `clients` and the text form of `show`, and for the
// names in the attributed lines of a conversion.
#ifndef T3XFER_DISPLAYTEXT_H
#define T3XFER_DISPLAYTEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace t3xfer {

// Decides from the locale variables (null or empty when unset; the first set of LC_ALL,
// LC_CTYPE and LANG counts): true when none is set or the one that counts names UTF-8.
bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang);

// True when this process's display is UTF-8 (LocaleIsUtf8 of its environment, decided once).
bool DisplayIsUtf8();

// The host text for display under this process's locale.
std::string ForDisplay(std::string_view hostText);

// A text of the command line (a file name) as host text, so that it can stand among
// the host's texts that are shown or reported: from UTF-8 when the display is UTF-8
// (characters Windows-1252 lacks become '?', bytes that are not UTF-8 stay), as it is
// otherwise.
std::string HostTextOf(std::string_view commandLineText);

// Columns a display text takes: its characters, counted as UTF-8 when the display is
// UTF-8, as bytes otherwise.
size_t DisplayWidth(std::string_view displayText);

}  // namespace t3xfer

#endif
