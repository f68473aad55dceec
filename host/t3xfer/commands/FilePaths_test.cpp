// The paths the commands are given: what is not a regular file is refused by what it
// is, no output overwrites an input or a file of the user's, and a report that cannot
// be written whole is told.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>

#include "CommandFixture_test.h"
#include "Generator.h"
#include "SqlRows.h"

namespace t3xfertest {
namespace {

using testing::HasSubstr;

TEST_F(T3xferTest, ExtractionPathsThatAreNotRegularFilesAreRefusedBeforeAnyRead) {
  SampleKeywords();
  fs::create_directory(dir_.path() / "folder");
  ASSERT_EQ(mkfifo((dir_.path() / "fifo").c_str(), 0600), 0);  // reading it would wait for a writer
  struct Case {
    const char* path;
    const char* kind;
  };
  const Case cases[] = {
      {"folder", "a directory"}, {"fifo", "a FIFO"}, {"/dev/zero", "a character device"}};
  for (const Case& c : cases) {
    const std::string message =
        "extraction file \"" + std::string(c.path) + "\" is not a regular file (" + c.kind + ")";
    Result count = Run(std::string("count ") + c.path);
    EXPECT_EQ(count.status, 3) << c.path;
    EXPECT_THAT(count.err, HasSubstr(message));
    EXPECT_TRUE(count.out.empty()) << c.path;
    Result convert = Run(std::string("convert ") + c.path + " --keywords kw.bin --db c.db");
    EXPECT_EQ(convert.status, 3) << c.path;
    EXPECT_THAT(convert.err, HasSubstr(message));
    EXPECT_FALSE(fs::exists(dir_.path() / "c.db")) << c.path;
    Result check = Run(std::string("check ") + c.path + " --keywords kw.bin");
    EXPECT_EQ(check.status, 3) << c.path;
    EXPECT_THAT(check.err, HasSubstr(message));
  }
}

// Every entry of a folder with what it holds: a file's size and a hash of its bytes, where
// a link points.
std::map<std::string, std::string> FolderContents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::string& held = contents[entry.path().filename().string()];
    if (entry.is_symlink()) {
      held = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      const std::string bytes = ReadFile(entry.path());
      held = std::to_string(bytes.size()) + " bytes, " +
             std::to_string(std::hash<std::string>{}(bytes));
    } else {
      held = "not a file";
    }
  }
  return contents;
}

// An output (a report, a built keyword file) that is, after links, one of the command's
// inputs or its database, or an existing file that holds a database, an extraction file
// or a keyword source table, is refused before anything is read or written, naming what
// it is: no file of the folder changes and none is made.
TEST_F(T3xferTest, OutputsNeverOverwriteInputsOrFilesOfTheUsers) {
  SampleKeywords();
  const fs::path dir = dir_.path();
  fs::copy_file(KXW_SOURCE_DIR "/examples/fernwick.xtr", dir / "a.xtr");
  ASSERT_EQ(Run("convert a.xtr --keywords kw.bin --db c.db --year 2024 --quiet").status, 0);
  fs::copy_file(dir / "c.db", dir / "clients.html");  // a database under a report's name
  fs::copy_file(dir / "a.xtr", dir / "old.csv");      // an extraction file likewise
  fs::copy_file(KXW_SOURCE_DIR "/examples/keywords.tsv", dir / "k.tsv");
  fs::copy_file(dir / "k.tsv", dir / "other.tsv");
  // The start of the write-ahead log of a database, with its latest changes.
  Write("gone.db-wal", std::string("\x37\x7f\x06\x82\0\x2d\xe2\x18", 8) + std::string(24, '\0'));
  Write("u16.csv",
        std::string("\xFF\xFE#\0{\0F\0W\0"
                    "3\0 \0T\0"
                    "3\0\n\0",
                    20));
  ASSERT_TRUE(kxtest::ExecSql(dir / "plain.db", "CREATE TABLE t(x)"));
  fs::create_symlink("a.xtr", dir / "to-extract.html");
  fs::create_symlink("c.db", dir / "to-db.json");
  fs::create_hard_link(dir / "kw.bin", dir / "kw-again.csv");
  fs::create_symlink("new.db", dir / "to-new.html");  // the database convert would create
  fs::create_directory(dir / "sub");
  struct Case {
    const char* args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"check a.xtr --keywords kw.bin --db clients.html --report clients.html",
       5,
       "cannot write the report \"clients.html\": it is the database \"clients.html\""},
      {"convert a.xtr --keywords kw.bin --db c.db --report to-extract.html",
       5,
       "cannot write the report \"to-extract.html\": it is the extraction file \"a.xtr\""},
      {"convert a.xtr --keywords kw.bin --db c.db --report kw-again.csv",
       5,
       "cannot write the report \"kw-again.csv\": it is the keyword file \"kw.bin\""},
      {"convert a.xtr --keywords kw.bin --db sub/../new.db --report to-new.html",
       5,
       "cannot write the report \"to-new.html\": it is the database \"sub/../new.db\""},
      {"check a.xtr --keywords kw.bin --report to-db.json",
       5,
       "cannot write the report \"to-db.json\": it holds a client database, which no output "
       "overwrites"},
      {"convert a.xtr --keywords kw.bin --db c.db --report old.csv",
       5,
       "cannot write the report \"old.csv\": it holds an extraction file"},
      {"check a.xtr --keywords kw.bin --report u16.csv", 5, "it holds an extraction file"},
      {"keywords build k.tsv k.tsv",
       1,
       "cannot write the keyword file \"k.tsv\": it is the keyword source table \"k.tsv\""},
      {"keywords build k.tsv c.db", 1, "\"c.db\": it holds a client database"},
      {"keywords build k.tsv plain.db", 1, "\"plain.db\": it holds an SQLite database"},
      {"keywords build k.tsv other.tsv", 1, "\"other.tsv\": it holds a keyword source table"},
      {"keywords build k.tsv gone.db-wal",
       1,
       "\"gone.db-wal\": it holds a database's write-ahead log"},
  };
  const auto before = FolderContents(dir);
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one message: " << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.args;
    EXPECT_TRUE(r.out.empty()) << c.args << ": " << r.out;
    EXPECT_EQ(FolderContents(dir), before) << c.args;
  }
  // An earlier report and an earlier keyword file are written over, as running again asks.
  for (int run = 0; run < 2; ++run) {
    const Result r = Run("convert a.xtr --keywords kw.bin --db c.db --year 2024 --report r.csv");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(ReadFile(dir / "r.csv"), HasSubstr("already converted"));
    EXPECT_EQ(Run("keywords build k.tsv rebuilt.kw").status, 0);
  }
}

// A directory, a FIFO or a device given for a file is refused by what it is before
// anything opens it, by every command that takes the file: a FIFO would wait for a
// writer without end, a device be read or written without end, a directory read as an
// empty file. Nothing is made beside it.
TEST_F(T3xferTest, PathsThatAreNotRegularFilesAreRefusedByWhatTheyAre) {
  SampleKeywords();
  const fs::path dir = dir_.path();
  fs::copy_file(KXW_SOURCE_DIR "/examples/fernwick.xtr", dir / "a.xtr");
  fs::copy_file(KXW_SOURCE_DIR "/examples/keywords.tsv", dir / "k.tsv");
  ASSERT_EQ(Run("convert a.xtr --keywords kw.bin --db c.db --year 2024 --quiet").status, 0);
  fs::create_directory(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Role {
    const char* args;  // @ stands for the path
    const char* role;
    int status;
  };
  const Role roles[] = {
      {"convert a.xtr --keywords @ --db c.db", "keyword file", 5},
      {"check a.xtr --keywords @", "keyword file", 5},
      {"show --db c.db 1 --keywords @", "keyword file", 5},
      {"keywords show @", "keyword file", 5},
      {"convert a.xtr --keywords kw.bin --db @", "database", 5},
      {"check a.xtr --keywords kw.bin --db @", "database", 5},
      {"clients --db @", "database", 5},
      {"show --db @ 1", "database", 5},
      {"runs --db @", "database", 5},
      {"undo 1 --db @", "database", 5},
      {"convert a.xtr --keywords kw.bin --db c.db --report @", "report", 5},
      {"check a.xtr --keywords kw.bin --report @", "report", 5},
      {"keywords build @ out.kw", "keyword source table", 1},
      {"keywords build k.tsv @", "keyword file", 1},
  };
  const std::pair<const char*, const char*> kinds[] = {
      {"folder", "a directory"}, {"fifo", "a FIFO"}, {"/dev/null", "a character device"}};
  const auto before = FolderContents(dir);
  for (const Role& role : roles) {
    for (const auto& [path, kind] : kinds) {
      std::string args = role.args;
      args.replace(args.find('@'), 1, path);
      // Bounded, so that a command waiting on the FIFO fails instead of hanging the test.
      const Result r = kxtest::RunShell("timeout 30 '" T3XFER_PATH "' " + args, dir);
      EXPECT_EQ(r.status, role.status) << args << ": " << r.err;
      EXPECT_THAT(r.err,
                  HasSubstr(std::string("t3xfer: ") + role.role + " \"" + path +
                            "\" is not a regular file (" + kind + ")\n"))
          << args;
      for (const char* beside : {"-journal", "-wal", "-shm"}) {
        const std::string made = path + std::string(beside);
        EXPECT_FALSE(fs::exists(fs::path(path).is_absolute() ? fs::path(made) : dir / made))
            << args;
      }
      EXPECT_EQ(FolderContents(dir), before) << args;
    }
  }
}

// A report that cannot be opened says why; one cut short by a full disk is told on
// standard error and in the exit status, also when clients were not stored either.
TEST_F(T3xferTest, ReportThatCannotBeWrittenWholeIsTold) {
  SampleKeywords();
  kxgen::Write({.package = kxgen::Package::Fernwick, .kind = kxgen::Kind::Mixed, .clients = 100},
               (dir_.path() / "mixed.xtr").string());
  for (const char* command : {"convert", "check"}) {
    const Result r = Run(std::string(command) +
                         " mixed.xtr --keywords kw.bin --db c.db --report /nonexistent/r.html");
    EXPECT_EQ(r.status, 5) << command;
    EXPECT_THAT(
        r.err,
        HasSubstr(
            "t3xfer: cannot write the report \"/nonexistent/r.html\": No such file or directory\n"))
        << command;
    EXPECT_FALSE(fs::exists(dir_.path() / "c.db")) << command;
  }
  // The report on a small file system of its own that fills up, in a private mount
  // namespace (not every machine lets a test make one); the database has room.
  Write("full.sh",
        "set -e; mkdir small; mount -t tmpfs -o size=16k none small || exit 77; "
        "'" T3XFER_PATH
        "' convert mixed.xtr --keywords kw.bin --db c.db --year 2025 --quiet "
        "--report small/r.html >convert.out 2>convert.err && echo status=0 || echo status=$?; "
        "ls -l small/r.html >>convert.out");
  const Result full = kxtest::RunShell("unshare -m sh full.sh", dir_.path());
  if (full.status == -1 || full.status == 77 || full.status == 1)
    GTEST_SKIP() << "no private mount here: " << full.err;
  const std::string err = ReadFile(dir_.path() / "convert.err");
  EXPECT_THAT(full.out, HasSubstr("status=8")) << err;
  EXPECT_THAT(err,
              HasSubstr("t3xfer: the report \"small/r.html\" could not be written whole: No space "
                        "left on device; it ends where writing failed\n"));
  // The summary still tells what became of the clients.
  EXPECT_THAT(ReadFile(dir_.path() / "convert.out"), HasSubstr(" clients merged, "));
}

}  // namespace
}  // namespace t3xfertest
