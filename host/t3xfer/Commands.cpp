// The command table of t3xfer.
#include "Commands.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace t3xfer {

// The numbers here are plain text, tied by nothing to the constants that the commands return
// (kExitFailed 1, kExitUsage 2, kExitNoStart 5), so a changed status has to be changed in both
// places. The signal row adds the signal's number to 128: SIGHUP 1 gives 129, SIGINT 2 gives 130,
// SIGTERM 15 gives 143.
const char* const kConvertExitTable =
    "Exit status:\n"
    "  0    every client block of the file was stored or found already converted (with\n"
    "       --max-clients N: every block up to the Nth client stored)\n"
    "  1    the command could not do its work (an internal error)\n"
    "  2    bad command line\n"
    "  3    the extraction file is unusable: missing, unreadable, not a regular file, no\n"
    "       valid header, unknown package, or the utility's version does not match;\n"
    "       nothing was stored\n"
    "  4    memory ran out; the summary tells what was stored\n"
    "  5    the database or the keyword file was refused (not a client database,\n"
    "       read-only, locked, being written by another conversion; a keyword file that\n"
    "       cannot be read or holds no keyword records); nothing was stored\n"
    "  6    some client blocks were not stored; the summary says how many and why\n"
    "       (image too large, refused account, store failure, stopped)\n"
    "  128+N  stopped by signal N after the client in progress: 130 Ctrl-C (SIGINT),\n"
    "       143 SIGTERM, 129 SIGHUP; a second one ends the program at once\n"
    "Every client is stored whole or not at all, also when the run is stopped, killed or\n"
    "the disk fills up.\n";

namespace {
// The help of convert: its text followed by the table of exit statuses.
const char* ConvertHelp() {
  // Joined at run time because kConvertExitTable is a pointer, which the compiler cannot merge
  // with the literals beside it; the std::string around the first text is what makes the +
  // possible. The string is static so that it is built once and outlives the call: the command
  // table keeps only a bare pointer to its characters.
  static const std::string help = std::string(
      "Converts every client of the extraction file EXTRACT into the client database DB\n"
      "(created when missing). The conversion's own lines go to standard output, each\n"
      "named after the client block it belongs to (\"client 17, SOURCE, NAME: ...\"),\n"
      "then a summary; progress goes to standard error, never on a line with them. The\n"
      "check-point file CHKPT is read from the current directory. One conversion writes a\n"
      "database at a time; a second one is refused at once, while clients and show keep\n"
      "reading it.\n"
      "  --keywords KWFILE    the host keyword file (built with 'keywords build')\n"
      "  --db DB              the client database\n"
      "  --year Y             the host's year (default: the current calendar year)\n"
      "  --first-account N    the first account number handed out (default: one more\n"
      "                       than the highest account any row of DB uses, 1 for a new\n"
      "                       database)\n"
      "  --max-clients N      stop after N clients were stored (default: no limit); blocks\n"
      "                       found already converted do not count\n"
      "  --busy-timeout MS    how long a store waits for another program's lock on DB\n"
      "                       before the client fails (default: 10000)\n"
      "  --quiet              print only the summary (no progress, no lines about clients)\n"
      "  --verbose            also print each client block's result\n"
      "  --report FILE        write one row per client block to FILE as the run goes:\n"
      "                       .csv, .json or .html (a page to open in a browser)\n"
      "  --input-encoding ENC the extraction file's character set: utf-8 or utf-16\n"
      "                       (converted to Windows-1252 for the conversion), or\n"
      "                       windows-1252 (read as it is). A file that looks like UTF-8\n"
      "                       or UTF-16 is refused unless this is given.\n"
      "  --allow-duplicates   store clients that were converted before all the same\n"
      "Every run and every client block of it is recorded in the database's conversion\n"
      "log (see 'runs'), in the transaction that stores the client. A client block whose\n"
      "source account and year match a client that an earlier run (not undone) or an\n"
      "earlier block of this run stored is not stored again: it is counted as already\n"
      "converted (\"already converted as account N (run R)\"); a block without a source\n"
      "account never is. Running the same command again after an interruption therefore\n"
      "stores exactly the clients that were missing.\n") + kConvertExitTable;
  // The pointer stays good as long as the static string is left unchanged, which its const
  // ensures.
  return help.c_str();
}
}  // namespace

// Builds the table on the first call and returns the same object from then on, so references and
// pointers to its entries stay valid while the program runs. Building it inside a function also
// means that code which runs before main can ask for it without depending on the order in which
// files are initialised; ConvertHelp is called during that first build.
const std::vector<Command>& AllCommands() {
  // Each entry fills the fields of Command in their declared order: name, synopsis, help, options,
  // required options, number of positional arguments, function. An option's flag is true where it
  // is followed by a value, as with --db DB, and false for a bare switch such as --quiet. Nothing
  // checks the texts against the lists, so a new option has to go into the option list, the
  // synopsis and the help alike. A two-word name such as "keywords build" is one string with a
  // single blank.
  static const std::vector<Command> commands = {
      {"convert",
       "EXTRACT --keywords KWFILE --db DB [--year Y] [--first-account N] [--max-clients N] [--busy-timeout MS] "
       "[--quiet | --verbose]\n             [--report FILE] [--input-encoding ENC] [--allow-duplicates]",
       ConvertHelp(),
       {{"--keywords", true}, {"--db", true}, {"--year", true}, {"--first-account", true},
        {"--max-clients", true}, {"--busy-timeout", true}, {"--quiet", false}, {"--verbose", false},
        {"--report", true}, {"--input-encoding", true}, {"--allow-duplicates", false}},
       {"--keywords", "--db"},
       1,
       RunConvert},
      {"check",
       "EXTRACT --keywords KWFILE [--db DB] [--year Y] [--first-account N] [--report FILE]\n"
       "             [--input-encoding ENC] [--allow-duplicates]",
       "A dry run of 'convert' that writes nothing anywhere: the conversion runs against a\n"
       "client database in memory; DB, when given, is only read, to find where numbering\n"
       "would start and which clients were converted before. The check-point file CHKPT\n"
       "is read from the current directory, as convert reads it. Prints, per client block\n"
       "with anything to say, its place in the file, source account, name and year, every\n"
       "line the conversion printed for it and the host's warnings: no name; year 0 or a\n"
       "year more than 5 years from the host year; no end line (file cut short); too few\n"
       "or too many lines for the package; an image too large to store; a source account\n"
       "seen twice; a client already converted into DB (same source account and year);\n"
       "text that looks like UTF-8 or a byte-order mark. Then a summary.\n"
       "  --keywords KWFILE    the host keyword file (built with 'keywords build')\n"
       "  --db DB              the client database convert would store into (only read)\n"
       "  --year Y             the host's year (default: the current calendar year)\n"
       "  --first-account N    the first account number (default: as convert)\n"
       "  --report FILE        also write one row per client block to FILE: .csv, .json\n"
       "                       or .html (a page to open in a browser)\n"
       "  --input-encoding ENC the extraction file's character set: utf-8 or utf-16\n"
       "                       (converted to Windows-1252 for the conversion), or\n"
       "                       windows-1252 (read as it is). A file that looks like UTF-8\n"
       "                       or UTF-16 is refused unless this is given.\n"
       "  --allow-duplicates   clients converted before are checked as stored again\n"
       "Exit status: 0 every client block would be stored and nothing is to be said, 1\n"
       "clients to look at (skipped, already converted or warned), 2 bad command line, 3\n"
       "the file cannot be converted as it is (cannot be opened, no valid header, unknown\n"
       "type, version mismatch, Unicode without --input-encoding), 5 the keyword file,\n"
       "the database or the report file is refused, 9 the dry run could not be made (no\n"
       "temporary file, standard output cannot be written), 130 interrupted (Ctrl-C).\n",
       {{"--keywords", true}, {"--db", true}, {"--year", true}, {"--first-account", true}, {"--report", true},
        {"--input-encoding", true}, {"--allow-duplicates", false}},
       {"--keywords"},
       1,
       RunCheck},
      {"runs", "--db DB [--json]",
       "Lists the conversion runs recorded in the database DB: when each started and\n"
       "finished, the host year, the first account, how many client blocks were stored and\n"
       "not stored, what became of the run (finished, failed, unfinished: still running or\n"
       "killed, undone) and the extraction file. 'convert' records every run, and every client\n"
       "block of it, in the tables conversion_run and conversion_client of the database.\n"
       "  --json               print JSON: one object per run with the columns of\n"
       "                       conversion_run (times in seconds since 1970)\n",
       {{"--db", true}, {"--json", false}}, {"--db"}, 0, RunRuns},
      {"undo", "RUN --db DB",
       "Removes from the database DB, in one transaction, every client that conversion run\n"
       "RUN stored (client directory record, family files, members and their records) and\n"
       "marks the run undone; an unfinished run can be undone too. When one of those clients\n"
       "was changed after the run (its rows differ from what the run stored), nothing is\n"
       "removed. Exit status: 0 undone, 1 not undone (no such run, already undone, changed\n"
       "clients, or the database is refused).\n",
       {{"--db", true}}, {"--db"}, 1, RunUndo},
      {"count", "EXTRACT",
       "Prints the number of clients of the extraction file EXTRACT. An EXTRACT that is not\n"
       "a regular file is refused (status 1). A file that convert would refuse (empty, no\n"
       "header, unknown type, another version) is counted all the same, with a warning.\n",
       {}, {}, 1, RunCount},
      {"clients", "--db DB [--json]",
       "Lists the clients of the database DB: account, name, stamp and the years of their\n"
       "family files. The name is the full name of the client's fixed record in its earliest\n"
       "year, or the 20 characters of the client directory record when there is none.\n"
       "Names are stored as Windows-1252 text; they are shown as UTF-8 when the locale is\n"
       "UTF-8 or not set, as stored otherwise.\n"
       "  --json               print a JSON array of {account, name, stamp, years}, UTF-8\n",
       {{"--db", true}, {"--json", false}}, {"--db"}, 0, RunClients},
      {"show", "--db DB ACCOUNT [--year Y] [--keywords KWFILE] [--json]",
       "Shows one client of the database DB: the fixed record and the decoded client image\n"
       "of its permanent record.\n"
       "  --year Y             the family file's year (default: the client's earliest year)\n"
       "  --keywords KWFILE    label items with the keyword file's display names\n"
       "  --json               print JSON instead of text\n"
       "Texts are stored as Windows-1252: the text output shows them as UTF-8 when the\n"
       "locale is UTF-8 or not set, as stored otherwise; --json gives them as UTF-8, with\n"
       "control characters escaped.\n",
       {{"--db", true}, {"--year", true}, {"--keywords", true}, {"--json", false}},
       {"--db"},
       1,
       RunShow},
      {"keywords build", "SRC.tsv OUT",
       "Builds the keyword file OUT from the keyword source table SRC.tsv (tab-separated:\n"
       "keyword, group, value type, data type, class, name). A bad table is refused with\n"
       "its line number and OUT is not written.\n",
       {}, {}, 2, RunKeywordsBuild},
      {"keywords show", "KWFILE", "Lists the records of the keyword file KWFILE as a keyword source table.\n", {}, {}, 1,
       RunKeywordsShow},
  };
  return commands;
}

// For count this gives "usage: t3xfer count EXTRACT". A synopsis may hold a line break of its own,
// as that of convert does; the blanks after it are part of the text and indent the continuation.
void PrintCommandUsage(const Command& command, std::FILE* to) {
  std::fprintf(to, "usage: t3xfer %s %s\n", command.name, command.synopsis);
}

// The problem comes first and the usage line after it, both on standard error, so standard output
// holds nothing but results. Because the status is returned, a command can report and leave in one
// statement, as RunConvert does when --quiet and --verbose are both given.
int UsageError(const Command& command, const std::string& problem) {
  std::fprintf(stderr, "t3xfer: %s\n", problem.c_str());
  PrintCommandUsage(command, stderr);
  return kExitUsage;
}

// Meant for a command's own function, which receives the parsed arguments but not its table entry.
// The name must match the table's exactly, both words included for the keywords commands.
int UsageError(const char* name, const std::string& problem) {
  for (const Command& c : AllCommands()) {
    // The std::string makes this compare the characters; two const char* would compare addresses.
    if (std::string(c.name) == name) return UsageError(c, problem);
  }
  // Reached when no entry has that name: the problem is still told and the status is the same,
  // only the usage line is left out.
  std::fprintf(stderr, "t3xfer: %s\n", problem.c_str());
  return kExitUsage;
}

// Standard output is flushed first because it is usually buffered when sent to a file or pipe,
// while standard error is not; without the flush the message could appear ahead of lines printed
// before it. A caller that needs another status drops the returned one with the comma operator, as
// in "return Fail(error), kExitNoStart".
int Fail(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "t3xfer: %s\n", message.c_str());
  return kExitFailed;
}

namespace {
// Names the kind of a file that was refused for not being regular; a regular file would come out
// as "not a file", so call it only after S_ISREG has failed. A mode has exactly one file type, so
// the order of the tests does not matter. There is no case for symbolic links because stat follows
// them and reports on the target.
const char* FileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}
}  // namespace

// Checks in three steps that the path exists, is a regular file and opens for reading, and prints
// its own message for the first step that fails, so the caller only has to return its status.
// RunConvert calls this before it opens the database, so that a mistyped path does not leave a
// new, empty one behind.
bool ExtractionFileUsable(const std::string& path) {
  const std::string quoted = "\"" + path + "\"";
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    // The comma operator runs Fail for its message, discards the status and returns false.
    // Returning Fail's result directly would turn kExitFailed, 1, into true, and the file would
    // pass as usable.
    return Fail("cannot open extraction file " + quoted + ": " + std::strerror(errno)), false;
  }
  // This has to come before the fopen below: opening a FIFO for reading waits until some program
  // opens it for writing, so the command would hang here instead of refusing the file.
  if (!S_ISREG(st.st_mode)) {
    return Fail("extraction file " + quoted + " is not a regular file (" + FileKind(st.st_mode) + ")"), false;
  }
  // stat succeeds without read permission on the file itself, so only opening it shows whether it
  // can be read. The handle is closed at once and nothing is kept: the answer holds for this
  // moment, and whoever opens the file later still has to deal with a failure.
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (probe == nullptr) return Fail("cannot open extraction file " + quoted + ": " + std::strerror(errno)), false;
  std::fclose(probe);
  return true;
}

// The same check under a second name, so callers of either get the same tests and messages.
bool ExtractionFileReadable(const std::string& path) { return ExtractionFileUsable(path); }

}  // namespace t3xfer
