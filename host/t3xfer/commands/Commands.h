// The commands of t3xfer, as a table: name, positional arguments, help text, options
// (each with its value name and help line) and the function that runs the command. main() parses
// the command line against this table; each command lives in its own file.
#ifndef T3XFER_COMMANDS_H
#define T3XFER_COMMANDS_H

#include <cstdio>
#include <string>
#include <vector>

#include "cli/Args.h"

namespace t3xfer {

// Exit statuses of every command, and the table convert --help and the README print
// (kConvertExitTable). Usage errors have a status of their own, distinct from every
// conversion result. One cause gives one status on every command that meets it: a bad
// command line 2, an extraction file that cannot be read 3, a database or a keyword file
// refused 5; each command's --help lists its own.
constexpr int kExitOk = 0;              // convert: every client block of the file was stored
constexpr int kExitFailed = 1;          // the command could not do its work
constexpr int kExitUsage = 2;           // bad command line
constexpr int kExitExtractRefused = 3;  // the extraction file is unusable
constexpr int kExitOutOfMemory = 4;     // convert: memory ran out
constexpr int kExitNoStart = 5;         // the database, keyword file or report was refused
constexpr int kExitNotAllStored = 6;    // convert: some client blocks were not stored
// 7 is kept for clients found already converted.
constexpr int kExitCheckWarnings = 1;  // check: clients to look at (skipped, warned, duplicate)
constexpr int kExitCheckFailed = 9;    // check: the dry run itself could not be made
constexpr int kExitSignalBase = 128;   // convert: stopped by signal N: 128 + N
constexpr int kExitInterrupted = kExitSignalBase + 2;  // stopped by Ctrl-C (SIGINT)
// convert and check: the report could not be written whole (a full disk).
constexpr int kExitReportIncomplete = 8;

// The number options convert and check share, with the values that can be meant: a host
// year of the years the host works in, and an account number of the 32-bit account
// field, from 1.
inline constexpr NumberOption kYearNumber{"--year", 1900, 2100};
inline constexpr NumberOption kFirstAccountNumber{"--first-account", 1, 2147483647};

// The exit statuses of convert, as its --help prints them.
extern const char* const kConvertExitTable;

// A command: its synopsis and its help are made from its arguments and its options
// (Synopsis, Help), so that each option is declared once.
struct Command {
  const char* name;       // "convert", "keywords build", ...
  const char* arguments;  // the positional arguments, one word each ("SRC.tsv OUT"); all required
  bool argumentsAfterRequired;  // the synopsis names them after the required options
  const char* about;            // the help before the options: what the command does
  std::vector<OptionSpec> options;
  const char* more;  // the help after the options ("" for none)
  int (*run)(const ParsedArgs& args);

  // How many positional arguments the command takes: the words of arguments.
  size_t Positionals() const;
};

// Every command, in the order the overall usage lists them.
const std::vector<Command>& AllCommands();

// The arguments after the command's name in its usage line: positional arguments,
// required options, optional ones in brackets; lines wrapped to 80 columns after
// "usage: t3xfer NAME ", further lines indented by kSynopsisIndent.
std::string Synopsis(const Command& command);
constexpr size_t kSynopsisIndent = 13;
// The command's help after its usage line: about, one entry per option that has help
// lines, more.
std::string Help(const Command& command);

int RunConvert(const ParsedArgs& args);
int RunCheck(const ParsedArgs& args);
int RunCount(const ParsedArgs& args);
int RunClients(const ParsedArgs& args);
int RunShow(const ParsedArgs& args);
int RunRuns(const ParsedArgs& args);
int RunUndo(const ParsedArgs& args);
int RunKeywordsBuild(const ParsedArgs& args);
int RunKeywordsShow(const ParsedArgs& args);

// Prints "t3xfer: message" on standard error and returns kExitFailed.
int Fail(const std::string& message);
// True when path names a regular file that can be read; otherwise says why on standard
// error ("is not a regular file (a directory)", "cannot open ..."). Nothing opens the
// path for reading before it is known to be a regular file (RegularOrAbsent).
bool ExtractionFileUsable(const std::string& path);
// The same check for a database path before it is opened (a missing one passes: each
// command knows what a missing database means to it); false with the reason on standard
// error.
bool DatabasePathUsable(const std::string& path);
// The current year in local time (the default --year of convert and check).
int CurrentYear();
// Prints the usage line of a command.
void PrintCommandUsage(const Command& command, std::FILE* to);
// Prints "t3xfer: problem" and the command's usage on standard error; returns kExitUsage.
int UsageError(const Command& command, const std::string& problem);
// The same for the command named name.
int UsageError(const char* name, const std::string& problem);

}  // namespace t3xfer

#endif
