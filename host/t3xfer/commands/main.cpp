// t3xfer: the host command. Finds the command in the table, parses its arguments, prints
// usage for --help or a bad command line, and runs it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "texts/DisplayText.h"

using namespace t3xfer;

namespace {

constexpr const char* kCommandHelpHint = "'t3xfer COMMAND --help' describes a command.\n";

void PrintOverallUsage(std::FILE* to) {
  std::fprintf(to, "usage: t3xfer COMMAND [ARGUMENTS]\n       t3xfer --version\ncommands:\n");
  for (const Command& c : AllCommands())
    std::fprintf(to, "  t3xfer %s %s\n", c.name, Synopsis(c).c_str());
  std::fputs(kCommandHelpHint, to);
}

int UsageError(const Command* c, const std::string& problem) {
  if (c != nullptr) return UsageError(*c, problem);
  std::fprintf(stderr, "t3xfer: %s\n", ForDisplayAsIs(problem).c_str());
  PrintOverallUsage(stderr);
  return kExitUsage;
}

// The command named by the first one or two words; *words tells how many it used.
const Command* FindCommand(const std::vector<std::string>& args, size_t* words) {
  for (const Command& c : AllCommands()) {
    std::string name = c.name;
    if (!args.empty() && args[0] == name) return *words = 1, &c;
    if (args.size() >= 2 && args[0] + " " + args[1] == name) return *words = 2, &c;
  }
  return nullptr;
}

// The commands whose name is word followed by a further word ("keywords build").
std::vector<const Command*> CommandsUnder(const std::string& word) {
  std::vector<const Command*> found;
  for (const Command& c : AllCommands()) {
    if (std::string(c.name).rfind(word + " ", 0) == 0) found.push_back(&c);
  }
  return found;
}

// The first word of several commands alone: --help lists them, anything else is a
// usage error that lists them.
int RunCommandGroup(const std::vector<const Command*>& group,
                    const std::vector<std::string>& args) {
  bool help = args.size() == 2 && IsHelpOption(args[1]);
  std::FILE* to = help ? stdout : stderr;
  if (!help) {
    std::string problem = args.size() < 2 ? "'" + args[0] + "' needs a command"
                                          : "unknown command '" + args[0] + " " + args[1] + "'";
    std::fprintf(stderr, "t3xfer: %s\n", ForDisplayAsIs(problem).c_str());
  }
  for (const Command* c : group) PrintCommandUsage(*c, to);
  if (help) std::fputs(kCommandHelpHint, to);
  return help ? kExitOk : kExitUsage;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError(nullptr, "no command given");
  if (IsHelpOption(args[0]) || args[0] == "help") {
    PrintOverallUsage(stdout);
    return kExitOk;
  }
  if (args[0] == "--version") {
    std::printf("t3xfer %s\n", T3XFER_VERSION);
    return kExitOk;
  }
  size_t words = 0;
  const Command* command = FindCommand(args, &words);
  if (command == nullptr) {
    std::vector<const Command*> group = CommandsUnder(args[0]);
    if (!group.empty()) return RunCommandGroup(group, args);
    return UsageError(nullptr, "unknown command '" + args[0] + "'");
  }
  ParsedArgs parsed;
  std::string problem;
  if (!ParseArgs(std::vector<std::string>(args.begin() + static_cast<long>(words), args.end()),
                 command->options,
                 &parsed,
                 &problem)) {
    return UsageError(command, problem);
  }
  if (parsed.help) {
    PrintCommandUsage(*command, stdout);
    std::fputs(Help(*command).c_str(), stdout);
    return kExitOk;
  }
  for (const OptionSpec& option : command->options) {
    if (option.presence == Presence::Required && !parsed.Has(option.name)) {
      return UsageError(command, std::string("missing ") + option.name);
    }
  }
  const size_t positionals = command->Positionals();
  if (parsed.positional.size() < positionals) return UsageError(command, "missing argument");
  if (parsed.positional.size() > positionals) {
    return UsageError(command, "unexpected argument '" + parsed.positional[positionals] + "'");
  }
  return command->run(parsed);
}

// What the command wrote must have reached its standard output: a full disk or a closed
// pipe is an error, not a success with a lost listing.
int FlushStandardOutput(int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !std::ferror(stdout)) return status;
  std::fprintf(stderr,
               "t3xfer: cannot write standard output: %s\n",
               error != 0 ? std::strerror(error) : "write error");
  return status != kExitOk ? status : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return FlushStandardOutput(Run(std::vector<std::string>(argv + 1, argv + argc)));
  } catch (const std::exception& e) {
    return Fail(std::string("internal error: ") + e.what());
  }
}
