// The command table of t3xfer.
#include "Commands.h"

#include <cstdio>

namespace t3xfer {

const std::vector<Command>& AllCommands() {
  static const std::vector<Command> commands = {
      {"convert",
       "EXTRACT --keywords KWFILE --db DB [--year Y] [--first-account N] [--max-clients N] [--quiet | --verbose]",
       "Converts every client of the extraction file EXTRACT into the client database DB\n"
       "(created when missing). The conversion's own lines go to standard output, each\n"
       "named after the client block it belongs to (\"client 17, SOURCE, NAME: ...\"),\n"
       "then a summary; progress goes to standard error, never on a line with them. The\n"
       "check-point file CHKPT is read from the current directory.\n"
       "  --keywords KWFILE    the host keyword file (built with 'keywords build')\n"
       "  --db DB              the client database\n"
       "  --year Y             the host's year (default: the current calendar year)\n"
       "  --first-account N    the first account number handed out (default: one more\n"
       "                       than the highest account in DB, 1 for a new database)\n"
       "  --max-clients N      stop after N clients were merged (default: no limit)\n"
       "  --quiet              print only the summary (no progress, no lines about clients)\n"
       "  --verbose            also print each client block's result\n"
       "Exit status: the conversion's result (0 done, 1 extraction file cannot be opened,\n"
       "2 no valid header, an empty file or an unknown type, 3 out of memory, 4 version\n"
       "mismatch), 2 for a bad command line,\n"
       "5 when the database or the keyword file is refused, 130 when interrupted: the first\n"
       "Ctrl-C stops the conversion after the client in progress.\n",
       {{"--keywords", true}, {"--db", true}, {"--year", true}, {"--first-account", true},
        {"--max-clients", true}, {"--quiet", false}, {"--verbose", false}},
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
       "the database or the report file is refused, 130 interrupted.\n",
       {{"--keywords", true}, {"--db", true}, {"--year", true}, {"--first-account", true}, {"--report", true},
        {"--input-encoding", true}, {"--allow-duplicates", false}},
       {"--keywords"},
       1,
       RunCheck},
      {"count", "EXTRACT", "Prints the number of clients of the extraction file EXTRACT.\n", {}, {}, 1, RunCount},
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

void PrintCommandUsage(const Command& command, std::FILE* to) {
  std::fprintf(to, "usage: t3xfer %s %s\n", command.name, command.synopsis);
}

int UsageError(const Command& command, const std::string& problem) {
  std::fprintf(stderr, "t3xfer: %s\n", problem.c_str());
  PrintCommandUsage(command, stderr);
  return kExitUsage;
}

int UsageError(const char* name, const std::string& problem) {
  for (const Command& c : AllCommands()) {
    if (std::string(c.name) == name) return UsageError(c, problem);
  }
  std::fprintf(stderr, "t3xfer: %s\n", problem.c_str());
  return kExitUsage;
}

int Fail(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "t3xfer: %s\n", message.c_str());
  return kExitFailed;
}

bool ExtractionFileReadable(const std::string& path) {
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (probe == nullptr) return Fail("cannot open extraction file \"" + path + "\""), false;
  std::fclose(probe);
  return true;
}

}  // namespace t3xfer
