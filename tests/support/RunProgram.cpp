/*
 * Starts programs with fork and execv in two ways. Run, behind RunShell and RunProgram, connects
 * the child's output to two pipes, drains them and then reaps the child. Process sends the output
 * to files instead, so its constructor returns without waiting and the caller later uses Running,
 * Signal and Wait. In both, a child that cannot enter its folder or run its program exits with
 * kExecFailed, so the failure shows up as a status of 127.
 */
#include "RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace kxtest {
namespace {

constexpr int kExecFailed = 127;  // the shell's status for a program that cannot run

// The argument vector of program and args; the strings must outlive it.
std::vector<char*> ArgumentVector(const std::string& program,
                                  const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// In the child: enters cwd and runs the program; never returns.
[[noreturn]] void Exec(const std::vector<char*>& argv, const std::filesystem::path& cwd) {
  // _exit leaves alone the output buffers and exit handlers copied from the parent, which exit
  // would flush and run a second time.
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(kExecFailed);
  execv(argv[0], argv.data());
  _exit(kExecFailed);
}

int StatusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

// Reads both pipes to their ends together, so that neither fills up and blocks the child.
void Drain(int outFd, int errFd, ProgramResult* result /* OUT */) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* into[2] = {&result->out, &result->err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // A closed stream has fd -1, which poll ignores. Any event leads to a read, because a
      // hang-up may come without POLLIN and read is what tells the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        into[i]->append(chunk, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

ProgramResult Run(const std::vector<char*>& argv, const std::filesystem::path& cwd) {
  ProgramResult result;
  int out[2], err[2];
  if (pipe(out) != 0) return result;
  if (pipe(err) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    Exec(argv, cwd);
  }
  // The parent's copies of the write ends must go before Drain, or read would never report the
  // end.
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    return result;
  }
  // Draining comes before waitpid: a child blocked on a full pipe would never exit.
  Drain(out[0], err[0], &result);
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  result.status = StatusOf(raw);
  return result;
}

}  // namespace

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // A quote cannot be escaped inside single quotes, so it's becomes 'it'\''s': close, escaped
  // quote, reopen.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ProgramResult RunShell(const std::string& commandLine, const std::filesystem::path& cwd) {
  return Run(ArgumentVector("/bin/sh", {"-c", commandLine}), cwd);
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& cwd) {
  return Run(ArgumentVector(program, args), cwd);
}

Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const std::filesystem::path& cwd, const std::filesystem::path& out,
                 const std::filesystem::path& err, long long fileSizeLimit) {
  const std::vector<char*> argv = ArgumentVector(program, args);
  const bool oneFile = out == err;
  pid_ = fork();
  if (pid_ != 0) return;
  // The folder is entered before the files are opened, so relative out and err paths count from
  // cwd.
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(kExecFailed);
  const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Sharing one descriptor shares its offset; with two opens of one file the streams would
  // overwrite each other.
  const int errFd = oneFile ? outFd : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (outFd < 0 || errFd < 0 || dup2(outFd, STDOUT_FILENO) < 0 || dup2(errFd, STDERR_FILENO) < 0)
    _exit(kExecFailed);
  if (fileSizeLimit > 0) {
    // Both the ignored signal and the limit survive execv.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The empty folder skips a second chdir, which would misread a relative cwd.
  Exec(argv, {});
}

void Process::Signal(int signal) const { kill(pid_, signal); }

bool Process::Running() const {
  // WNOWAIT leaves an ended child for Wait to reap; with WNOHANG, si_pid stays 0 while it still
  // runs.
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

Ended Process::Wait() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return {true, WEXITSTATUS(status)};
  return {false, WIFSIGNALED(status) ? WTERMSIG(status) : -1};
}

}  // namespace kxtest
