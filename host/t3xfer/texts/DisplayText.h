// The host's text (Windows-1252) on a person's screen: converted to UTF-8 when the
// locale's character set is UTF-8 (or no locale is set, as on most current systems),
// given as stored otherwise, and always with its control characters made visible, so
// that a name, a source account or a file name read from a file or a database is shown
// as text and never acts on the terminal. Used wherever such texts are printed: the
// lines of convert and check, clients, show, runs, undo, the messages on standard error,
// and (in UTF-8) the CSV and HTML reports.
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

// The visible form of a text's control characters: a line feed as \n, a carriage
// return as \r, a tab as \t, every other C0 control, DEL and (in UTF-8 or, in a
// single-byte text, as the bytes 0x80-0x9F that ISO 8859 takes for them) C1 control as
// \xHH, two lower-case hexadecimal digits ("\x1b" for ESC); a backslash itself is
// doubled, so the form cannot be mistaken for text that holds those characters. utf8:
// the text is UTF-8 (bytes that are not are left as they are), else single-byte. Every
// other character is kept.
std::string MakeControlsVisible(std::string_view text, bool utf8);

// True when the text holds a character MakeControlsVisible writes in its visible form
// other than a backslash.
bool HoldsControls(std::string_view text, bool utf8);

// The host text for display under this process's locale, control characters visible.
std::string ForDisplay(std::string_view hostText);

// The host text in the display's character set, control characters as they are: for a
// part of a message that is shown whole with ForDisplayAsIs (as Fail shows its message).
std::string InDisplayCharset(std::string_view hostText);

// A text already in the display's character set (a file name from the command line or
// from the conversion log, a message that quotes one), control characters visible.
std::string ForDisplayAsIs(std::string_view displayText);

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
