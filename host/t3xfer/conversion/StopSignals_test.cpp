// The signals that stop a long command: the handler in this process (which signals it
// takes, the first one kept, the earlier handlers back at its end, a second signal
// ending the program), and as processes check stopped by Ctrl-C and convert stopped
// while its output waits for a slow reader.
#include "conversion/StopSignals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "CheckFixture_test.h"

namespace {

namespace fs = std::filesystem;
using kxtest::Ended;
using kxtest::ReadFile;
using t3xfer::StopSignal;
using t3xfer::StopSignals;

volatile std::sig_atomic_t g_earlier = 0;
extern "C" void OnEarlier(int signal) { g_earlier = signal; }

// The handler of signal now.
void (*HandlerOf(int signal))(int) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

// The signals of the test's own handler for its lifetime.
class EarlierHandlers {
 public:
  EarlierHandlers() {
    for (int signal : kSignals) std::signal(signal, OnEarlier);
    g_earlier = 0;
  }
  ~EarlierHandlers() {
    for (int signal : kSignals) std::signal(signal, SIG_DFL);
  }
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
};

TEST(StopSignals, TakeTheSignalsGivenKeepTheFirstAndGiveTheHandlersBack) {
  EarlierHandlers earlier;
  {
    StopSignals stops({SIGINT});
    EXPECT_EQ(StopSignal(), 0);
    std::raise(SIGTERM);  // not among those given: the earlier handler has it
    EXPECT_EQ(g_earlier, SIGTERM);
    EXPECT_EQ(StopSignal(), 0);
    std::raise(SIGINT);
    EXPECT_EQ(StopSignal(), SIGINT);
  }
  // Still told after the end, until the next command's handler.
  EXPECT_EQ(StopSignal(), SIGINT);
  for (int signal : EarlierHandlers::kSignals) EXPECT_EQ(HandlerOf(signal), &OnEarlier) << signal;

  {
    StopSignals stops;
    EXPECT_EQ(StopSignal(), 0);
    std::raise(SIGHUP);
    std::raise(SIGTERM);
    EXPECT_EQ(StopSignal(), SIGHUP);
  }
  for (int signal : EarlierHandlers::kSignals) EXPECT_EQ(HandlerOf(signal), &OnEarlier) << signal;
}

// Every write to a closed pipe sends one: they all stop the command, and after a stop by
// a closed pipe the later writes fail instead of ending the program.
TEST(StopSignals, ClosedPipeStopsAndIsIgnoredAfterwards) {
  EarlierHandlers earlier;
  {
    StopSignals stops;
    std::raise(SIGPIPE);
    std::raise(SIGPIPE);
    EXPECT_EQ(StopSignal(), SIGPIPE);
  }
  EXPECT_EQ(HandlerOf(SIGPIPE), SIG_IGN);
  EXPECT_EQ(HandlerOf(SIGINT), &OnEarlier);
  EXPECT_EQ(g_earlier, 0);
}

TEST(StopSignalsDeathTest, SecondSignalOfAKindEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          std::signal(signal, SIG_DFL);
          StopSignals stops;
          std::raise(signal);
          if (StopSignal() != signal) std::_Exit(1);
          std::raise(signal);
          std::_Exit(0);
        },
        testing::KilledBySignal(signal),
        "")
        << signal;
  }
}

// check and convert run as processes in the check tests' folder, on generated files.
class LongCommandStop : public checktest::CheckTest {
 protected:
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  std::string Generated(const std::string& name, int clients) {
    return CheckTest::Generated(name, kxgen::Kind::Typical, clients, false);
  }
};

// The lines of a CSV report (CR LF line ends), the last one ended.
long ReportLines(const fs::path& report) {
  const std::string text = ReadFile(report);
  long lines = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
    ++lines;
  return lines;
}

// Ctrl-C in the middle of a check ends it after the client in progress: the summary and
// the report tell the clients checked so far, every one whole, with the status of an
// interrupt.
TEST_F(LongCommandStop, CtrlCStopsCheckAfterTheClientInProgress) {
  constexpr int kClients = 6000;
  const std::string file = Generated("big.xtr", kClients);
  const fs::path report = Path("r.csv");
  kxtest::Process check(
      T3XFER_PATH,
      {"check", file, "--keywords", Path("kw.bin"), "--year", "2024", "--report", report.string()},
      dir_.path(),
      Path("check.out"),
      Path("check.err"));
  // The report has its header before the run and a row for each client checked: a row
  // says the run is under way.
  while (check.Running() && ReportLines(report) < 2)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(check.Running()) << "check ended before it could be stopped";
  check.Signal(SIGINT);
  EXPECT_EQ(check.Wait(), (Ended{true, 128 + SIGINT}));
  EXPECT_EQ(ReadFile(Path("check.err")),
            "t3xfer: interrupted: checked up to the last complete client\n");
  const std::string out = ReadFile(Path("check.out"));
  std::smatch summary;
  ASSERT_TRUE(std::regex_match(
      out,
      summary,
      std::regex("([0-9]+) client blocks: ([0-9]+) would be stored, 0 skipped, 0 failed, 0 "
                 "already converted; 0 with diagnostics. Nothing was stored.\n")))
      << out;
  const long checked = std::stol(summary[1]);
  EXPECT_EQ(summary[2], summary[1]);
  EXPECT_GT(checked, 0);
  EXPECT_LT(checked, kClients);
  EXPECT_EQ(ReportLines(report), checked + 1);
}

// A stop that comes while convert waits for the reader of its output to take more does
// not lose that output: the write goes on when the reader reads, the run ends after the
// client in progress with the status of the signal, and its summary is whole.
TEST_F(LongCommandStop, StopWhileOutputWaitsForASlowReaderKeepsTheOutput) {
  const std::string file = Generated("big.xtr", 3000);
  const std::string fifo = Path("out.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << errno;
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0) << errno;
  // A pipe of one page fills after a few clients of verbose output.
  const int capacity = fcntl(reader, F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0) << errno;
  kxtest::Process convert(T3XFER_PATH,
                          {"convert",
                           file,
                           "--keywords",
                           Path("kw.bin"),
                           "--db",
                           Path("c.db"),
                           "--year",
                           "2024",
                           "--verbose"},
                          dir_.path(),
                          fifo,
                          Path("convert.err"));
  // The output stands still while the run goes on: its next write waits for the reader.
  int waiting = 0;
  for (int still = 0; convert.Running() && still < 100;) {
    const int before = waiting;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (ioctl(reader, FIONREAD, &waiting) != 0) waiting = 0;
    still = waiting > 0 && waiting == before ? still + 1 : 0;
  }
  ASSERT_TRUE(convert.Running()) << "convert ended before its output filled the pipe";
  convert.Signal(SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  fcntl(reader, F_SETFL, 0);
  std::string out;
  char chunk[4096];
  for (ssize_t n; (n = read(reader, chunk, sizeof chunk)) != 0;) {
    if (n > 0) out.append(chunk, static_cast<size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  close(reader);
  EXPECT_EQ(convert.Wait(), (Ended{true, 128 + SIGTERM})) << ReadFile(Path("convert.err"));
  EXPECT_EQ(ReadFile(Path("convert.err")).find("cannot write"), std::string::npos)
      << ReadFile(Path("convert.err"));
  EXPECT_TRUE(std::regex_search(
      out, std::regex("\n[0-9]+ clients merged, [0-9]+ skipped, 0 already converted")))
      << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
}

}  // namespace
