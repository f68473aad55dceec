// Running a program from a test, as a user's shell would: to the end with its standard
// output and error captured, or in the background to be signalled and waited for.
// POSIX only (fork, exec, pipes); the Windows build leaves it out.
#ifndef KX_TESTS_RUNPROGRAM_H
#define KX_TESTS_RUNPROGRAM_H

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kxtest {

// What a program run to its end gave.
struct ProgramResult {
  int status = -1;  // the exit status; -1 when it did not exit (a signal ended it)
  std::string out;  // its standard output
  std::string err;  // its standard error
};

// text in single quotes for the shell, inner quotes escaped.
std::string ShellQuoted(const std::string& text);

// Runs commandLine with "/bin/sh -c", as std::system does, in folder cwd (the current
// folder when empty), standard input inherited, and waits for it.
ProgramResult RunShell(const std::string& commandLine, const std::filesystem::path& cwd = {});

// Runs program with args, each one argument (no shell), in folder cwd.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& cwd = {});

// How a background process ended.
struct Ended {
  bool exited = false;
  int status = -1;  // the exit status, or the signal that ended it
  bool operator==(const Ended&) const = default;
};

// A program started in the background in folder cwd, its standard output and error
// written to the files out and err (one file when they are the same path). A file-size
// limit in bytes (0: none) makes writes beyond it fail as on a full disk (EFBIG, the
// signal SIGXFSZ ignored). Wait must be called before destruction.
class Process {
 public:
  Process(const std::string& program, const std::vector<std::string>& args,
          const std::filesystem::path& cwd, const std::filesystem::path& out,
          const std::filesystem::path& err, long long fileSizeLimit = 0);
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int signal) const;
  // True while the process has not ended (it is not reaped).
  bool Running() const;
  // Waits for the end and reaps the process.
  Ended Wait();

 private:
  pid_t pid_ = -1;
};

}  // namespace kxtest

#endif
