// Asking whether a conversion is writing must leave the locks this process holds on the
// database file as they are: closing any descriptor of the file drops every POSIX lock
// of the process on it, SQLite's included, so that another program could write under a
// reader's feet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "TempDir.h"
#include "kxwflat/kxwflat.h"

namespace {

// Whether another process finds a lock of ours on SQLite's lock bytes of the file.
bool LockedForOthers(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(path.c_str(), O_RDWR);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0x40000000;  // SQLite's pending, reserved and shared bytes
    probe.l_len = 512;
    const bool locked = fd >= 0 && fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    _exit(locked ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST(LockProbeTest, AskingWhetherAConversionIsWritingKeepsSqliteLocks) {
  kxtest::TempDir dir;
  const std::string path = (dir.path() / "clients.db").string();
  {
    CKxDb made(path.c_str());
    ASSERT_TRUE(made.Ok()) << made.ErrorText();
  }

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw,
                         "PRAGMA journal_mode=DELETE; BEGIN; SELECT count(*) FROM sqlite_master;",
                         nullptr,
                         nullptr,
                         nullptr),
            SQLITE_OK);
  ASSERT_TRUE(LockedForOthers(path)) << "the open read transaction holds no lock to keep";

  CKxDb reader(path.c_str(), KxDbMode::ReadOnly);
  ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
  EXPECT_FALSE(reader.ConversionInProgress());
  EXPECT_FALSE(reader.ConversionInProgress());
  EXPECT_TRUE(LockedForOthers(path));

  sqlite3_exec(raw, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
}

}  // namespace
