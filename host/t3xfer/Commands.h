// The commands of t3xfer, as a table: name, usage, help text, options, positional
// arguments and the function that runs the command. main() parses the command line
// against this table; each command lives in its own file.
#ifndef T3XFER_COMMANDS_H
#define T3XFER_COMMANDS_H

#include <cstdio>
#include <string>
#include <vector>

#include "Args.h"

namespace t3xfer {

// Exit statuses other than those of Xfer_T3 (which convert passes on, 0 to 4).
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;   // the command could not do its work
constexpr int kExitUsage = 2;    // bad command line
constexpr int kExitNoStart = 5;  // convert: the database or keyword file was refused
constexpr int kExitInterrupted = 130;  // convert: stopped by an interrupt (128 + SIGINT)

struct Command {
  const char* name;      // "convert", "keywords build", ...
  const char* synopsis;  // arguments after the name
  const char* help;      // what it does, and its options
  std::vector<OptionSpec> options;
  std::vector<const char*> required;  // options that must be given
  size_t positionals;                 // exact number of positional arguments
  int (*run)(const ParsedArgs& args);
};

// Every command, in the order the overall usage lists them.
const std::vector<Command>& AllCommands();

int RunConvert(const ParsedArgs& args);
int RunCount(const ParsedArgs& args);
int RunClients(const ParsedArgs& args);
int RunShow(const ParsedArgs& args);
int RunRuns(const ParsedArgs& args);
int RunUndo(const ParsedArgs& args);
int RunKeywordsBuild(const ParsedArgs& args);
int RunKeywordsShow(const ParsedArgs& args);

// Prints "t3xfer: message" on standard error and returns kExitFailed.
int Fail(const std::string& message);
// True when the extraction file can be read; otherwise says so on standard error.
bool ExtractionFileReadable(const std::string& path);
// Prints the usage line of a command.
void PrintCommandUsage(const Command& command, std::FILE* to);
// Prints "t3xfer: problem" and the command's usage on standard error; returns kExitUsage.
int UsageError(const Command& command, const std::string& problem);
// The same for the command named name.
int UsageError(const char* name, const std::string& problem);

}  // namespace t3xfer

#endif
