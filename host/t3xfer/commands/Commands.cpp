// The command table of t3xfer.
#include "commands/Commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "files/PathCheck.h"
#include "texts/DisplayText.h"

namespace t3xfer {

// Holds the table of commands and derives from it what the program says about them, next to the
// helpers with which commands refuse input. AllCommands() builds the table on its first call, and
// each entry ties a name, its arguments and its options to the function that runs it. For the
// usage line, SynopsisWords() cuts an entry into words that must not be broken and Synopsis()
// wraps them; Help() sets the option texts between the entry's two prose parts. The refusal
// helpers print the reason on standard error and return an exit status or false, so stopping is
// left to the caller.
const char* const kConvertExitTable =
    "Exit status:\n"
    "  0    every client block of the file was stored or found already converted (with\n"
    "       --max-clients N: every block up to the Nth client stored)\n"
    "  1    the command could not do its work (an internal error, a temporary folder\n"
    "       that cannot be written, the database deleted, moved or replaced during\n"
    "       the run: the clients it stored are not in the database its path names)\n"
    "  2    bad command line\n"
    "  3    the extraction file is unusable: missing, unreadable, not a regular file, no\n"
    "       valid header, unknown package, or the utility's version does not match;\n"
    "       nothing was stored\n"
    "  4    memory ran out; the summary tells what was stored\n"
    "  5    the database, the keyword file or the report file was refused (not a\n"
    "       client database, read-only, locked, being written by another conversion; not\n"
    "       a regular file but a directory, a FIFO or a device; a keyword file that cannot\n"
    "       be read or holds no keyword records; a report that cannot be written, that is\n"
    "       the extraction file, the keyword file or the database, or an existing file\n"
    "       that holds a database, an extraction file or a keyword source table);\n"
    "       nothing was read or stored\n"
    "  6    some client blocks were not stored; the summary says how many and why\n"
    "       (image too large, refused account, store failure, stopped, cut short;\n"
    "       stopped also by a full disk or a temporary folder that filled up)\n"
    "  8    the report could not be written whole (a full disk): it ends where writing\n"
    "       failed, and standard error says why; instead of 0 or 6, whose clients the\n"
    "       summary tells\n"
    "  128+N  stopped by signal N after the client in progress (or, while the run\n"
    "       started up, before the first: nothing stored, a new database removed):\n"
    "       130 Ctrl-C (SIGINT), 143 SIGTERM, 129 SIGHUP; a second one ends the program\n"
    "       at once; 141 standard output or error went to a pipe that was closed\n"
    "Every client is stored whole or not at all, also when the run is stopped, killed or\n"
    "the disk fills up.\n";

namespace {

constexpr size_t kUsageWidth = 80;    // columns of a usage line and its continuations
constexpr size_t kOptionColumn = 21;  // where an option's help starts, after two spaces
// The trailing space counts: Synopsis() takes the length of this text, 14, as the column where the
// command name starts, and PrintCommandUsage() prints the same text, so the computed wrapping and
// the printed line agree.
const char* const kUsagePrefix = "usage: t3xfer ";

// The options convert and check share.
const OptionSpec kYearOption{"--year",
                             "Y",
                             "the host's year, 1900 to 2100 (default: the current\n"
                             "calendar year)"};
// Help() breaks a help text only where it holds a newline and never wraps by itself. The text
// starts 2 + kOptionColumn = 23 columns in, which leaves 57 columns per line if the help is to
// stay within 80.
const char* const kInputEncodingHelp =
    "the extraction file's character set: utf-8 or utf-16\n"
    "(converted to Windows-1252 for the conversion), or\n"
    "windows-1252 (read as it is). A file that looks like UTF-8\n"
    "or UTF-16 is refused unless this is given.";
const OptionSpec kInputEncodingOption{"--input-encoding", "ENC", kInputEncodingHelp};
const char* const kKeywordFileHelp = "the host keyword file (built with 'keywords build')";

// What convert says after its options: the conversion log, then its exit statuses.
const char* ConvertMore() {
  // The table keeps a plain const char* to this text, so the string behind it has to live as long
  // as the table does; a non-static local would leave that pointer dangling. It is joined at run
  // time because kConvertExitTable is a pointer, not a literal the compiler could concatenate.
  static const std::string more =
      std::string(
          "Every run and every client block of it is recorded in the database's conversion\n"
          "log (see 'runs'), in the transaction that stores the client. A client block is\n"
          "not stored again, and is counted as already converted, when a run not undone (or\n"
          "an earlier block of this run) stored\n"
          "  - the same block of the same file: the block at the same position of a file\n"
          "    with the same SHA-256, whatever its fields (\"already converted as account N\n"
          "    (same block of the same file, run R)\"), or\n"
          "  - the same client: a block of the same package with the same source account\n"
          "    (not empty), year and name (\"already converted as account N (same client,\n"
          "    run R)\").\n"
          "Running the same command again after an interruption therefore stores exactly\n"
          "the blocks that were missing, also those without a source account. A block of\n"
          "the same package, source account and year as a stored client but with another\n"
          "name is stored, with the warning \"source account S is also account N (NAME),\n"
          "stored by run R\". The last block of a file that ends without its end line\n"
          "\"####\" (a file whose writing stopped) is not stored unless --keep-incomplete\n"
          "is given: it is skipped as \"cut short: the file ends without the end line ####\".\n"
          "Empty or blank lines after the last end line are no block: ignored, and said\n"
          "so once in the summary.\n") +
      kConvertExitTable;
  return more.c_str();
}

// "--year Y" or "--json".
std::string OptionWithValue(const OptionSpec& option) {
  // A flag such as --json has nullptr for its value name in the table, and adding a null pointer
  // to a string is undefined behaviour, so the value is touched only when the option takes one.
  return option.TakesValue() ? std::string(option.name) + " " + option.value : option.name;
}

// The words of the synopsis, each kept on one line: "EXTRACT", "--db DB", "[--year Y]",
// "[--quiet | --verbose]".
std::vector<std::string> SynopsisWords(const Command& command) {
  // Sorting into separate lists first lets the options stand in any order in the table: the
  // synopsis still shows required ones before optional ones, and within each list the table's
  // order is kept.
  std::vector<std::string> required, optional;
  for (const OptionSpec& option : command.options) {
    if (option.presence == Presence::Required) {
      // An alternative joins the last optional option seen so far, so in the table it must come
      // after its partner with no other optional option between them: --verbose directly follows
      // --quiet. When no optional option came before it, it falls through to the last branch and
      // gets brackets of its own.
      required.push_back(OptionWithValue(option));
    } else if (option.presence == Presence::OrPrevious && !optional.empty()) {
      // Inserts before the closing bracket: "[--quiet]" has 9 characters, so the text goes in at
      // index 8 and gives "[--quiet | --verbose]". The group remains one word, which keeps
      // Synopsis() from splitting it over two lines. A further alternative would join the same
      // brackets.
      optional.back().insert(optional.back().size() - 1, " | " + OptionWithValue(option));
    } else {
      optional.push_back("[" + OptionWithValue(option) + "]");
    }
  }
  std::vector<std::string> arguments;
  const std::string all = command.arguments;
  // With arguments "" the loop does not run and the list stays empty, as for runs and clients.
  for (size_t at = 0; at < all.size();) {
    // find() returns npos when no space is left, and min() turns that into the end of the string.
    // For "SRC.tsv OUT" the first pass ends at 7 and the next begins at 8; there end becomes 11,
    // at becomes 12 and the loop stops. Words must be separated by exactly one space, since two in
    // a row would yield an empty word.
    const size_t end = std::min(all.find(' ', at), all.size());
    arguments.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  // The flag only swaps the first two groups. show sets it and reads "--db DB ACCOUNT [--year Y]
  // ...", while convert leaves it false and reads "EXTRACT --keywords KWFILE --db DB [--year Y]
  // ...".
  std::vector<std::string> words = command.argumentsAfterRequired ? required : arguments;
  const std::vector<std::string>& second = command.argumentsAfterRequired ? arguments : required;
  words.insert(words.end(), second.begin(), second.end());
  // Optional options come last whichever way the first two groups are ordered.
  words.insert(words.end(), optional.begin(), optional.end());
  return words;
}

}  // namespace

// Counts the places where a word starts, so the number of expected arguments follows from the same
// text the synopsis shows and cannot drift from it. "SRC.tsv OUT" gives 2 and "" gives 0.
size_t Command::Positionals() const {
  size_t count = 0;
  for (const char* c = arguments; *c != '\0'; ++c) {
    // A character starts a word when it is no space and is either the first one or preceded by a
    // space. The test for the first character must come before c[-1], which would otherwise read
    // in front of the string.
    if (*c != ' ' && (c == arguments || c[-1] == ' ')) ++count;
  }
  return count;
}

// Lays the words out greedily: column follows the width of the current output line, including the
// prefix and command name that PrintCommandUsage() prints in front. The result therefore fits only
// behind that prefix and ends without a newline.
std::string Synopsis(const Command& command) {
  std::string synopsis;
  // The final 1 is the space between name and synopsis. For convert this is 14 + 7 + 1 = 22, the
  // column where the first word lands.
  size_t column = std::strlen(kUsagePrefix) + std::strlen(command.name) + 1;
  for (const std::string& word : SynopsisWords(command)) {
    // The 1 is the space that would precede the word, and a line may fill all 80 columns. In
    // convert's usage the column is 66 after "[--year Y]"; "[--first-account N]" needs 1 + 19
    // more, which makes 86, so it moves to the next line. The first word never wraps, and a word
    // too wide for a line of its own is left whole and runs over.
    if (!synopsis.empty() && column + 1 + word.size() > kUsageWidth) {
      // The newline and indent take the place of the separating space, so a wrapped line carries
      // no trailing blank.
      synopsis += "\n" + std::string(kSynopsisIndent, ' ');
      // Counting restarts at the indent because the prefix and the name stand only on the first
      // line. In the convert example the column becomes 13, then 32 once the 19 characters of the
      // word are added.
      column = kSynopsisIndent;
    } else if (!synopsis.empty()) {
      synopsis += ' ';
      ++column;
    }
    synopsis += word;
    column += word.size();
  }
  return synopsis;
}

// Joins the parts with no separator, so about has to end with its own newline or the first option
// would continue its last line. about and more must not be null, since both are turned into or
// added to a std::string; an entry with nothing to say after its options uses "".
std::string Help(const Command& command) {
  std::string help = command.about;
  for (const OptionSpec& option : command.options) {
    // An option without help text, such as --db of runs and undo, still appears in the synopsis
    // and is only left out of the list here.
    if (option.help == nullptr) continue;
    std::string left = OptionWithValue(option);
    // Pads to the common column but keeps at least one space after a long option. "--year Y" grows
    // from 8 to 21 characters, and "--input-encoding ENC" with 20 just fits at 21. Anything longer
    // pushes its first help line to the right, while its continuation lines stay at the common
    // column.
    left.resize(std::max<size_t>(left.size() + 1, kOptionColumn), ' ');
    help += "  " + left;
    // Walks the text line by line without copying it. Help must be nullptr or hold some text: for
    // "" the loop would not run and the entry would get no newline, so the next one would follow
    // on the same line.
    for (const char* line = option.help; *line != '\0';) {
      const char* end = std::strchr(line, '\n');
      if (end == nullptr) end = line + std::strlen(line);
      // Only continuation lines need the indent, as the first line already stands behind the
      // padded option. The 2 matches the two spaces written before the option name.
      if (line != option.help) help += std::string(2 + kOptionColumn, ' ');
      help.append(line, end) += '\n';
      // Steps over a newline but stays on the terminating zero, which ends the loop; going one
      // past it would read beyond the string. A help text that ends in a newline thus gets no
      // additional blank line.
      line = *end == '\n' ? end + 1 : end;
    }
  }
  return help + command.more;
}

// The reference stays valid until the program ends, and every call returns the same table, so
// callers may keep pointers to its entries.
const std::vector<Command>& AllCommands() {
  // Initialised once, on the first call, which is also when ConvertMore() composes its text. The
  // fields of an entry must be named in the order Command declares them, as designated
  // initializers require. The exit statuses inside the texts are typed digits, not made from the
  // kExit constants, so changing a constant means changing each text that mentions it too.
  static const std::vector<Command> commands = {
      {.name = "convert",
       .arguments = "EXTRACT",
       .argumentsAfterRequired = false,
       .about =
           "Converts every client of the extraction file EXTRACT into the client database DB\n"
           "(created when missing). The conversion's own lines go to standard output, each\n"
           "named after the client block it belongs to (\"client 17, SOURCE, NAME: ...\"),\n"
           "then a summary, which counts the clients stored with the host's warnings (as check\n"
           "gives them) by kind; progress goes to standard error, never on a line with them. The\n"
           "check-point file CHKPT is read from the current directory. One conversion writes a\n"
           "database at a time; a second one is refused at once, while clients and show keep\n"
           "reading it.\n",
       .options = {{"--keywords", "KWFILE", kKeywordFileHelp, Presence::Required},
                   {"--db", "DB", "the client database", Presence::Required},
                   kYearOption,
                   {"--first-account",
                    "N",
                    "the first account number handed out, 1 to 2147483647\n"
                    "(default: one more than the highest account any row of DB\n"
                    "uses, 1 for a new database)"},
                   {"--max-clients",
                    "N",
                    "stop after N clients were stored (default: no limit; 0\n"
                    "stores none); blocks found already converted do not count"},
                   {"--busy-timeout",
                    "MS",
                    "how long a store waits for another program's lock on DB\n"
                    "before the client fails (default: 10000)"},
                   {"--quiet",
                    nullptr,
                    "print only the summary (no progress, no lines about clients)"},
                   {"--verbose",
                    nullptr,
                    "also print each client block's result and the host's\n"
                    "warnings about it (no name, year 0, cut short, ...)",
                    Presence::OrPrevious},
                   {"--report",
                    "FILE",
                    "write one row per client block to FILE as the run goes:\n"
                    ".csv, .json or .html (a page to open in a browser), with\n"
                    "the fields of each block that no part of the conversion\n"
                    "reads"},
                   kInputEncodingOption,
                   {"--allow-duplicates",
                    nullptr,
                    "store clients that were converted before all the same\n"
                    "(each with a warning)"},
                   {"--keep-incomplete",
                    nullptr,
                    "store the last block of a file cut short (no end line\n"
                    "\"####\") all the same"}},
       .more = ConvertMore(),
       .run = RunConvert},
      {.name = "check",
       .arguments = "EXTRACT",
       .argumentsAfterRequired = false,
       .about =
           "A dry run of 'convert' that stores nothing: every client is built and stored as\n"
           "convert stores it, into a database of the dry run's own that keeps each client in\n"
           "memory only until the client ends, so no database of the clients is made. DB, when\n"
           "given, is only read (no file is made beside it, even when check is killed), to find\n"
           "where numbering would start and which clients were converted before. The\n"
           "check-point file CHKPT is read from the current directory, as convert reads it.\n"
           "Prints, per client block with anything to say, its place in the file, source account,\n"
           "name and year, every line the conversion printed for it and the host's warnings: no\n"
           "name; year 0 or a year more than 5 years from the host year; no end line (file cut\n"
           "short: its last block is skipped, as convert skips it); too few or too many\n"
           "lines for the package; an image too large to store; a source account seen\n"
           "twice; a block already converted, into DB or earlier in the file, by the rules\n"
           "of convert (same block of the same file, or same client), or a client of the\n"
           "same source account and year with another name; text that looks like UTF-8 or\n"
           "a byte-order mark. Each field the conversion cuts is named beside its \"Data\n"
           "truncated in RawField\" line (convert names them too). Then a summary.\n",
       .options = {{"--keywords", "KWFILE", kKeywordFileHelp, Presence::Required},
                   {"--db", "DB", "the client database convert would store into (only read)"},
                   kYearOption,
                   {"--first-account",
                    "N",
                    "the first account number, 1 to 2147483647 (default: as\nconvert)"},
                   {"--report",
                    "FILE",
                    "also write one row per client block to FILE: .csv, .json\n"
                    "or .html (a page to open in a browser), with the fields of\n"
                    "each block that no part of the conversion reads"},
                   kInputEncodingOption,
                   {"--allow-duplicates",
                    nullptr,
                    "clients converted before are checked as stored again"},
                   {"--keep-incomplete",
                    nullptr,
                    "a last block cut short is checked as stored, as convert\n"
                    "--keep-incomplete stores it"}},
       .more = "Exit status: 0 every client block would be stored and nothing is to be said, 1\n"
               "clients to look at (skipped, already converted or warned), 2 bad command line, 3\n"
               "the file cannot be converted as it is (cannot be opened, no valid header, unknown\n"
               "type, version mismatch, Unicode without --input-encoding), 5 the keyword file,\n"
               "the database or the report file is refused (not a regular file; a report that\n"
               "cannot be written, that is an input or the database, or an existing file that\n"
               "holds a database, an extraction file or a keyword source table), 8 the report\n"
               "could not be written whole (a full disk; instead of 0 or 1), 9 the dry run could\n"
               "not be made (no temporary file, standard output cannot be written), 130\n"
               "interrupted (Ctrl-C).\n",
       .run = RunCheck},
      {.name = "runs",
       .arguments = "",
       .argumentsAfterRequired = false,
       .about =
           "Lists the conversion runs recorded in the database DB: when each started and\n"
           "finished, the host year, the first account, how many client blocks were stored and\n"
           "not stored, what became of the run and the extraction file. A run is 'finished'\n"
           "(through the file, or up to --max-clients), 'stopped (N not reached)' by a signal\n"
           "(or a database that took no more) before the end of the file, 'stopped before its\n"
           "first client', 'failed (result N)' when the conversion refused the file, 'in\n"
           "progress' while a conversion writes DB, 'killed or lost' when no end was recorded\n"
           "and none writes it (killed, crashed), or 'undone'. 'convert' records every run, and\n"
           "every client block of it, in the tables conversion_run and conversion_client of\n"
           "the database.\n",
       .options = {{"--db", "DB", nullptr, Presence::Required},
                   {"--json",
                    nullptr,
                    "print JSON: one object per run with the columns of\n"
                    "conversion_run (times in seconds since 1970), \"state\"\n"
                    "(finished, stopped, failed, in_progress, killed, undone)\n"
                    "and \"not_reached\" (the blocks a stop left)"}},
       .more = "Exit status: 0 listed (also when no run is recorded), 1 the conversion log cannot\n"
               "be read or standard output cannot be written, 2 bad command line, 5 the database\n"
               "is refused (missing, not a regular file, not a client database).\n",
       .run = RunRuns},
      {.name = "undo",
       .arguments = "RUN",
       .argumentsAfterRequired = false,
       .about =
           "Removes from the database DB, in one transaction, every client that conversion run\n"
           "RUN stored (client directory record, family files, members and their records) and\n"
           "marks the run undone, and says which clients it removed; an unfinished run can be\n"
           "undone too. When one of those clients was changed or removed after the run (its\n"
           "rows differ from what the run stored), nothing is removed: undo names those\n"
           "clients, says what became of each, and what can be done.\n",
       .options = {{"--db", "DB", nullptr, Presence::Required}},
       .more = "Exit status: 0 undone, 1 not undone (no such run, already undone, changed\n"
               "clients, a database error: nothing was removed), 2 bad command line, 5 the\n"
               "database is refused (missing, not a regular file, not a client database,\n"
               "read-only, being written by a conversion).\n",
       .run = RunUndo},
      {.name = "count",
       .arguments = "EXTRACT",
       .argumentsAfterRequired = false,
       .about =
           "Prints the number of clients of the extraction file EXTRACT. An EXTRACT that is not\n"
           "a regular file is refused. A file that convert would refuse (empty, no header,\n"
           "unknown type, another version) is counted all the same, with a warning.\n",
       .options = {},
       .more = "Exit status: 0 counted (also a file convert would refuse), 1 standard output\n"
               "cannot be written, 2 bad command line, 3 EXTRACT is missing, unreadable or not a\n"
               "regular file.\n",
       .run = RunCount},
      {.name = "clients",
       .arguments = "",
       .argumentsAfterRequired = false,
       .about =
           "Lists the clients of the database DB: account, name, stamp and the years of their\n"
           "family files. The name is the full name of the client's fixed record in its earliest\n"
           "year, or the 20 characters of the client directory record when there is none.\n"
           "Names are stored as Windows-1252 text; they are shown as UTF-8 when the locale is\n"
           "UTF-8 or not set, as stored otherwise, with control characters visible (a line\n"
           "feed as \\n, ESC as \\x1b, a backslash as \\\\).\n",
       .options = {{"--db", "DB", nullptr, Presence::Required},
                   {"--json",
                    nullptr,
                    "print a JSON array of {account, name, stamp, years}, UTF-8"}},
       .more = "Exit status: 0 listed, 1 the client directory cannot be read or standard output\n"
               "cannot be written, 2 bad command line, 5 the database is refused (missing, not a\n"
               "regular file, not a client database).\n",
       .run = RunClients},
      {.name = "show",
       .arguments = "ACCOUNT",
       .argumentsAfterRequired = true,
       .about =
           "Shows one client of the database DB: the fixed record and the decoded client image\n"
           "of its permanent record. For an account that holds no client, the conversion log\n"
           "tells why when it knows: the client stored under it was removed (or its run\n"
           "undone), or the client block that took the number was not stored, and why.\n",
       .options = {{"--db", "DB", nullptr, Presence::Required},
                   {"--year", "Y", "the family file's year (default: the client's earliest year)"},
                   {"--keywords", "KWFILE", "label items with the keyword file's display names"},
                   {"--json", nullptr, "print JSON instead of text"}},
       .more =
           "Texts are stored as Windows-1252: the text output shows them as UTF-8 when the\n"
           "locale is UTF-8 or not set, as stored otherwise, with control characters\n"
           "visible (a line feed as \\n, ESC as \\x1b, a backslash as \\\\); --json gives them\n"
           "as UTF-8, with control characters escaped.\n"
           "Exit status: 0 shown, 1 no such client or year in DB (said why), a permanent\n"
           "record too short to show, or standard output cannot be written, 2 bad command\n"
           "line, 5 the database or the keyword file is refused.\n",
       .run = RunShow},
      {.name = "keywords build",
       .arguments = "SRC.tsv OUT",
       .argumentsAfterRequired = false,
       .about =
           "Builds the keyword file OUT from the keyword source table SRC.tsv (tab-separated:\n"
           "keyword, group, value type, data type, class, name). A bad table is refused with\n"
           "its line number and OUT is not written.\n",
       .options = {},
       .more = "OUT never overwrites a file of the user's: before SRC.tsv is read, OUT is refused\n"
               "when it is SRC.tsv itself (also through a link or a second name), when it exists\n"
               "and holds a client database (or any SQLite database, or the write-ahead log or\n"
               "journal beside one), an extraction file or a keyword source table, and when it\n"
               "or SRC.tsv is not a regular file (a directory, a FIFO, a device).\n"
               "Exit status: 0 built, 1 not built (nothing written), 2 bad command line.\n",
       .run = RunKeywordsBuild},
      {.name = "keywords show",
       .arguments = "KWFILE",
       .argumentsAfterRequired = false,
       .about = "Lists the records of the keyword file KWFILE as a keyword source table.\n",
       .options = {},
       .more = "Exit status: 0 listed, 1 standard output cannot be written, 2 bad command line,\n"
               "5 KWFILE is refused (missing, not a regular file, empty, not a keyword file).\n",
       .run = RunKeywordsShow},
  };
  return commands;
}

// The stream is a parameter so that the same line can serve as requested output or as part of an
// error; UsageError() passes stderr.
void PrintCommandUsage(const Command& command, std::FILE* to) {
  std::fprintf(to, "%s%s %s\n", kUsagePrefix, command.name, Synopsis(command).c_str());
}

// Returns the status instead of exiting, so a command can end with "return UsageError(...)". The
// problem text is passed as an argument and not as the format, so a percent sign taken from the
// command line is printed literally.
int UsageError(const Command& command, const std::string& problem) {
  std::fprintf(stderr, "t3xfer: %s\n", ForDisplayAsIs(problem).c_str());
  PrintCommandUsage(command, stderr);
  return kExitUsage;
}

// Looks the command up by its full table name, "keywords build" rather than "build". A name that
// is not in the table still gets its problem printed and the same status, only without a usage
// line.
int UsageError(const char* name, const std::string& problem) {
  for (const Command& c : AllCommands()) {
    // One side is made a std::string so that the characters are compared; two const char* would
    // compare addresses.
    if (std::string(c.name) == name) return UsageError(c, problem);
  }
  std::fprintf(stderr, "t3xfer: %s\n", ForDisplayAsIs(problem).c_str());
  return kExitUsage;
}

// Suits a return statement where status 1 is right. A caller that needs another status, such as 3
// for a refused extraction file, has to ignore the returned value and supply its own.
int Fail(const std::string& message) {
  // Standard output may be buffered while standard error normally is not. Flushing first keeps the
  // lines already written ahead of the message when both go to the same terminal or file.
  std::fflush(stdout);
  std::fprintf(stderr, "t3xfer: %s\n", ForDisplayAsIs(message).c_str());
  return kExitFailed;
}

// Works in two steps: the kind of file is checked first, because opening a FIFO for reading would
// block until something writes to it. A missing file passes that step and is caught by the open,
// whose system error then gives the reason.
bool ExtractionFileUsable(const std::string& path) {
  std::string error;
  // The comma operator runs Fail() for its message, drops its status and returns false.
  if (!RegularOrAbsent("extraction file", path, &error)) return Fail(error), false;
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (probe == nullptr) {
    // The message, with errno in it, is complete before Fail() starts, so the flush in there
    // cannot replace the reason for the failed open.
    return Fail("cannot open extraction file \"" + path + "\": " + std::strerror(errno)), false;
  }
  // The open was only a test and nothing is read; the caller opens the path again for its own use,
  // so that later open still needs its own error handling.
  std::fclose(probe);
  return true;
}

// Unlike ExtractionFileUsable() it makes no trial open, so true says nothing about whether the
// file can be read or holds a database.
bool DatabasePathUsable(const std::string& path) {
  std::string error;
  if (RegularOrAbsent("database", path, &error)) return true;
  Fail(error);
  return false;
}

int CurrentYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // The _r form fills the caller's struct instead of a static buffer shared by the whole process.
  // Because the time is local, the year around New Year depends on the time zone that is set.
  localtime_r(&now, &local);
  // tm_year counts from 1900, so 2024 is held as 124.
  return local.tm_year + 1900;
}

}  // namespace t3xfer
