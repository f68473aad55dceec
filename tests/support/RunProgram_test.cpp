// The program runner: both streams read together (a child that fills one pipe while the
// test waits on the other must not hang), statuses as the shell gives them, the folder,
// arguments passed without a shell, and a background process signalled and reaped.
#include "RunProgram.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "TempDir.h"

namespace {

TEST(RunProgram, CapturesBothStreamsAndTheStatus) {
  struct Case {
    const char* what;
    const char* command;
    int status;
    std::string out;
    std::string err;
  };
  const std::string many(300000, 'a');
  const Case cases[] = {
      {"both streams", "printf out; printf err >&2; exit 3", 3, "out", "err"},
      {"more than a pipe holds, on both",
       "head -c 300000 /dev/zero | tr '\\0' a >&2; head -c 300000 /dev/zero | tr '\\0' a",
       0,
       many,
       many},
      {"ended by a signal", "kill -9 $$", -1, "", ""},
      {"no such program", "/nonexistent/program 2>/dev/null", 127, "", ""},
  };
  for (const Case& c : cases) {
    const kxtest::ProgramResult r = kxtest::RunShell(c.command);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

TEST(RunProgram, RunsInTheFolderWithArgumentsAsGiven) {
  kxtest::TempDir dir;
  EXPECT_EQ(kxtest::RunShell("pwd -P", dir.path()).out,
            std::filesystem::canonical(dir.path()).string() + "\n");
  const kxtest::ProgramResult echo = kxtest::RunProgram("/bin/echo", {"a  b", "'c'", "$HOME"});
  EXPECT_EQ(echo.out, "a  b 'c' $HOME\n");
  EXPECT_EQ(kxtest::RunProgram("/nonexistent/program", {}).status, 127);
  EXPECT_EQ(kxtest::RunShell("echo " + kxtest::ShellQuoted("it's $x")).out, "it's $x\n");
}

TEST(RunProgram, BackgroundProcessIsSignalledAndReaped) {
  kxtest::TempDir dir;
  const std::filesystem::path log = dir.path() / "log";
  kxtest::Process sleeper(
      "/bin/sh", {"-c", "echo started; echo to-err >&2; exec sleep 30"}, dir.path(), log, log);
  while (sleeper.Running() && kxtest::ReadFile(log).find("to-err") == std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(sleeper.Running());
  sleeper.Signal(SIGTERM);
  EXPECT_EQ(sleeper.Wait(), (kxtest::Ended{false, SIGTERM}));
  EXPECT_EQ(kxtest::ReadFile(log), "started\nto-err\n");

  // Writes beyond the file-size limit fail instead of ending the process.
  kxtest::Process limited(
      "/bin/sh", {"-c", "head -c 5000 /dev/zero >big || exit 4"}, dir.path(), log, log, 1000);
  EXPECT_EQ(limited.Wait(), (kxtest::Ended{true, 4}));
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "big"), 1000u);
}

}  // namespace
