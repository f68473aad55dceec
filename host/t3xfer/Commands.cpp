// The command table of t3xfer.
#include "Commands.h"

#include <cstdio>

namespace t3xfer {

const std::vector<Command>& AllCommands() {
  static const std::vector<Command> commands = {
      {"convert", "EXTRACT --keywords KWFILE --db DB [--year Y] [--first-account N] [--max-clients N] [--quiet]",
       "Converts every client of the extraction file EXTRACT into the client database DB\n"
       "(created when missing). Progress goes to standard error, the conversion's own\n"
       "messages and a summary to standard output. The check-point file CHKPT is read from\n"
       "the current directory.\n"
       "  --keywords KWFILE    the host keyword file (built with 'keywords build')\n"
       "  --db DB              the client database\n"
       "  --year Y             the host's year (default: the current calendar year)\n"
       "  --first-account N    the first account number handed out (default: one more\n"
       "                       than the highest account in DB, 1 for a new database)\n"
       "  --max-clients N      stop after N clients were merged (default: no limit)\n"
       "  --quiet              no progress display\n"
       "Exit status: the conversion's result (0 done, 1 extraction file cannot be opened,\n"
       "2 no valid header, 3 out of memory, 4 version mismatch), 2 for a bad command line,\n"
       "5 when the database or the keyword file is refused, 130 when interrupted: the first\n"
       "Ctrl-C stops the conversion after the client in progress.\n",
       {{"--keywords", true}, {"--db", true}, {"--year", true}, {"--first-account", true},
        {"--max-clients", true}, {"--quiet", false}},
       {"--keywords", "--db"},
       1,
       RunConvert},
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
      {"count", "EXTRACT", "Prints the number of clients of the extraction file EXTRACT.\n", {}, {}, 1, RunCount},
      {"clients", "--db DB",
       "Lists the clients of the database DB: account, name, stamp and the years of their\n"
       "family files. The name is the full name of the client's fixed record in its earliest\n"
       "year, or the 20 characters of the client directory record when there is none.\n",
       {{"--db", true}}, {"--db"}, 0, RunClients},
      {"show", "--db DB ACCOUNT [--year Y] [--keywords KWFILE] [--json]",
       "Shows one client of the database DB: the fixed record and the decoded client image\n"
       "of its permanent record.\n"
       "  --year Y             the family file's year (default: the client's earliest year)\n"
       "  --keywords KWFILE    label items with the keyword file's display names\n"
       "  --json               print JSON instead of text\n"
       "Texts are single-byte (Latin-1) as stored: the text output prints their bytes\n"
       "unchanged; --json gives them as UTF-8, with control characters escaped.\n",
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
