// Opening a database: the SQLite file is opened for reading, for writing or as a
// temporary database, and refused before a byte changes when it is read-only, locked by
// another program or being written by a conversion; a new file is made whole before it
// gets its name, and what a program ended while making one left is removed. Also the
// writers' lock a conversion batch holds on the file, and the file's identity, by which a
// batch notices the file deleted, moved or replaced.
#include "Database.h"

#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include <cctype>
#include <filesystem>

namespace kxwflat {
namespace {

// How long a statement waits for another program's lock: briefly while the file is being
// checked (a database held by another writer is refused), longer once it is in use, so
// that a short write elsewhere does not make a store fail.
constexpr int kOpenBusyTimeoutMs = 1000;
constexpr int kBusyTimeoutMs = 10000;

// How a temporary database is named in messages.
constexpr const char* kTemporaryName = "(temporary database)";

// Names SQLite takes as they are rather than as a file of that name.
bool IsSpecialName(const std::string& path) {
  return path == ":memory:" || path.rfind("file:", 0) == 0;
}

// A URI naming path as an immutable database: no lock, no -shm file, nothing written.
std::string ImmutableUri(const std::string& path) {
  std::string uri = "file:";
  for (char byte : path) {
    const auto c = static_cast<unsigned char>(byte);
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri + "?immutable=1";
}

// The writers' lock: an advisory whole-file lock (flock) on a descriptor of the
// database file, apart from SQLite's own byte-range locks. Where there is none, a
// descriptor of -1 stands for "no lock", and SQLite's locks alone keep writers apart.
#ifndef _WIN32
int OpenLockFile(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }
// The writer's descriptor: open for writing where it may be, so that room can be
// reserved in the file through it (*writable), else for reading.
int OpenWriterLockFile(const std::string& path, bool* writable) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  *writable = fd >= 0;
  return fd >= 0 ? fd : OpenLockFile(path);
}
void CloseLockFile(int fd) { close(fd); }
// 1 locked, 0 held by another descriptor, -1 cannot tell.
int TryLock(int fd, bool exclusive) {
  if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return 1;
  return errno == EWOULDBLOCK ? 0 : -1;
}
void Unlock(int fd) { flock(fd, LOCK_UN); }
// True when another descriptor holds the lock of fd's file: probed with a shared lock,
// given back at once.
bool LockHeldElsewhere(int fd) {
  const int locked = TryLock(fd, false);
  if (locked == 1) Unlock(fd);
  return locked == 0;
}

// True when the file lies on a file system mounted read-only.
bool OnReadOnlyFileSystem(const std::string& path) {
  struct statvfs fs {};
  return statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}
#else
int OpenLockFile(const std::string&) { return -1; }
int OpenWriterLockFile(const std::string&, bool* writable) {
  *writable = false;
  return -1;
}
void CloseLockFile(int) {}
int TryLock(int, bool) { return 1; }
void Unlock(int) {}
bool LockHeldElsewhere(int) { return false; }
bool OnReadOnlyFileSystem(const std::string&) { return false; }
#endif

// Makes what was written to a file (or the entries of a folder) durable; false with
// errno set when that fails. A file system that cannot sync a folder says so with
// EINVAL: its entries are as durable as it makes them.
#ifndef _WIN32
bool SyncFile(const std::string& path, bool folder) {
  const int fd = open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0 || (folder && errno == EINVAL);
  const int error = errno;
  close(fd);
  errno = error;
  return synced;
}
#else
bool SyncFile(const std::string&, bool) { return true; }
#endif

// The folder that holds path ("." for a name without one).
std::string FolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

// A program ended while it created a database (CreateWhole) leaves the file under the
// name of its own, "PATH.new-PID", perhaps with a journal beside it. The next opening of
// PATH for writing removes those whose process is gone; a file of a process that still
// runs (or that cannot be asked) is left alone.
#ifndef _WIN32
void RemoveStaleCreations(const std::string& path) {
  const std::string prefix = std::filesystem::path(path).filename().string() + ".new-";
  std::error_code ec;
  std::filesystem::directory_iterator entry(FolderOf(path), ec);
  for (; !ec && entry != std::filesystem::directory_iterator(); entry.increment(ec)) {
    std::string id = entry->path().filename().string();
    if (id.rfind(prefix, 0) != 0) continue;
    id.erase(0, prefix.size());
    for (const std::string end : {"-wal", "-shm", "-journal"}) {
      if (id.size() > end.size() && id.compare(id.size() - end.size(), end.size(), end) == 0) {
        id.resize(id.size() - end.size());
        break;
      }
    }
    constexpr size_t kMaxPidDigits = 9;
    if (id.empty() || id.size() > kMaxPidDigits ||
        !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    const auto pid = static_cast<pid_t>(std::stol(id));
    if (pid <= 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code removed;
    std::filesystem::remove(entry->path(), removed);
  }
}
#else
void RemoveStaleCreations(const std::string&) {}
#endif

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Reading a WAL database makes its -wal and -shm files, which a read-only connection
// cannot remove when it closes: SQLite's last connection to close removes them only
// when it may write. So, after a reader closed, a connection that may write opens the
// file, reads, and closes. With an empty -wal nothing is copied into the database file;
// while another program has the file open, the files stay, as they must.
void RemoveReaderFiles(const std::string& path) {
  if (!FileExists(path + "-wal") && !FileExists(path + "-shm")) return;
  std::error_code ec;
  const auto walSize = std::filesystem::file_size(path + "-wal", ec);
  if (!ec && walSize != 0) return;  // another program wrote meanwhile: its to checkpoint
  sqlite3* db = nullptr;
  if (OpenConnection(path.c_str(), &db, SQLITE_OPEN_READWRITE) == SQLITE_OK) {
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
}

}  // namespace

Database::Database() {
  statements_.OnFailure([this] {
    if (batch_.active) batch_.clientFailed = true;
  });
}

Database::~Database() {
  // A batch that was not ended loses what it did not commit: the host never heard it
  // was durable.
  StopWriter();
  Close();
}

void Database::Close() {
  statements_.Attach(nullptr);
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
  if (replaced_) RemoveOwnLogFiles();
  if (lockFd_ >= 0) CloseLockFile(lockFd_);
  lockFd_ = -1;
  if (probeFd_ >= 0) CloseLockFile(probeFd_);
  probeFd_ = -1;
  lockWritable_ = false;
  if (readerMadeFiles_) RemoveReaderFiles(filePath_);
  readerMadeFiles_ = false;
  EndWatch();
}

bool Database::Fail(const std::string& text) {
  error_ = text;
  Close();
  return false;
}

void Database::Open(const char* path, KxDbMode mode) {
  if (mode == KxDbMode::Temporary) {
    OpenTemporary(path);
    return;
  }
  if (mode == KxDbMode::DryRun) {
    OpenDryRun(path);
    return;
  }
  strict_ = mode == KxDbMode::StrictlyReadOnly;
  if (strict_) mode = KxDbMode::ReadOnly;
  if (path == nullptr || *path == '\0') {
    Fail("no database file given");
    return;
  }
  path_ = path;
  std::error_code ec;
  bool exists = std::filesystem::exists(path, ec);
  if (!exists && mode == KxDbMode::ReadOnly) {
    Fail(Quoted(path) + " does not exist");
    return;
  }
  if (exists && mode == KxDbMode::ReadWrite && !CheckWritable(path)) return;
  if (mode == KxDbMode::ReadWrite && !IsSpecialName(path)) RemoveStaleCreations(path);
  if (!exists && mode == KxDbMode::ReadWrite && !IsSpecialName(path)) {
    if (!CreateWhole(path)) return;
    exists = true;
  }
  if (!Connect(path, mode, exists)) return;
  if (mode == KxDbMode::ReadWrite && !IsSpecialName(path) && !OpenWriterLock(path)) return;
  if (!CheckSchema(path, mode)) return;
  if (mode == KxDbMode::ReadOnly) return;
  // The write lock is tried before anything is changed, so a database another program
  // is writing is refused untouched.
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE; ROLLBACK;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    // A conversion that began its batch meanwhile holds the lock: say so.
    FailHeld(path);
    return;
  }
  if (sqlite3_exec(db_,
                   "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA temp_store=MEMORY;",
                   nullptr,
                   nullptr,
                   nullptr) != SQLITE_OK) {
    Fail(Quoted(path) + ": " + sqlite3_errmsg(db_));
    return;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

// SQLite makes a database of its own for the empty name: a temporary file, unlinked once
// opened, that holds the pages its cache cannot. No other connection can reach it, so no
// lock is probed; it is never synced, and its rollback journal is kept in memory (a
// client or an object rolled back is still undone, only a crash is not survived, and
// the database does not survive one anyway).
void Database::OpenTemporary(const char* path) {
  if (path != nullptr && *path != '\0') {
    Fail("a temporary database takes no file name, not " + Quoted(path));
    return;
  }
  path_ = kTemporaryName;
  const int rc = OpenConnection("", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  statements_.Attach(db_);
  if (rc != SQLITE_OK) {
    Fail("cannot open a temporary database: " + SqlFailureText(db_, rc));
    return;
  }
  const std::string sql =
      std::string("PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY; BEGIN;") + kClientSchema +
      "COMMIT;";
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    Fail(std::string("cannot create a temporary database: ") + sqlite3_errmsg(db_));
  }
}

bool Database::CheckWritable(const std::string& path) {
  if (OnReadOnlyFileSystem(path)) return Fail(Quoted(path) + " is on a read-only file system");
  struct stat st {};
  // The permission bits are looked at as well: a privileged user may write any file, but a
  // file marked read-only is still not to be changed.
  if (access(path.c_str(), W_OK) != 0 ||
      (stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0)) {
    return Fail(Quoted(path) + " is read-only");
  }
  return true;
}

bool Database::ConversionWriting() const {
  if (lockFd_ < 0) return false;
  return LockHeldElsewhere(lockFd_);
}

bool Database::ConversionInProgress() const {
  if (batch_.active) return true;
  if (db_ == nullptr || path_ == kTemporaryName || IsSpecialName(path_)) return false;
  // A descriptor of its own, opened once and closed only with the connection: probing
  // lockFd_ would change the lock this writer may hold on it.
  if (probeFd_ < 0) probeFd_ = OpenLockFile(path_);
  if (probeFd_ < 0) return false;
  return LockHeldElsewhere(probeFd_);
}

int Database::WaitWhileOpening(void* self, int attempts) {
  // Another program's short write is waited for, up to the opening timeout; a conversion
  // batch is not: the file is refused at once.
  constexpr int kPollMs = 5;
  if (static_cast<Database*>(self)->ConversionWriting() || attempts * kPollMs >= kOpenBusyTimeoutMs)
    return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  return 1;
}

bool Database::TakeWriterLock() {
  // A program that only asks whether a conversion is writing (ConversionWriting, in
  // another writer's opening) holds the lock shared for an instant: that is waited out,
  // a conversion holding it for its whole run is not.
  constexpr int kProbeWaitMs = 100;
  constexpr int kPollMs = 1;
  for (int waited = 0;; waited += kPollMs) {
    if (TryLock(lockFd_, true) != 0) return true;
    if (waited >= kProbeWaitMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

bool Database::FailHeld(const std::string& path) {
  return Fail(Quoted(path) + (ConversionWriting() ? kBeingConverted : kLockedByAnother));
}

void Database::ReleaseWriterLock() {
  if (lockFd_ >= 0) Unlock(lockFd_);
}

bool Database::OpenWriterLock(const std::string& path) {
  lockFd_ = OpenWriterLockFile(path, &lockWritable_);
  if (lockFd_ < 0) return true;  // nothing to lock on; SQLite's own locks still hold
  if (ConversionWriting()) return Fail(Quoted(path) + kBeingConverted);
#ifndef _WIN32
  struct stat st {};
  if (fstat(lockFd_, &st) == 0) identity_ = FileIdentity{true, st.st_dev, st.st_ino};
#endif
  return true;
}

Database::FileIdentity Database::IdentityAt(const std::string& path) {
#ifndef _WIN32
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return FileIdentity{true, st.st_dev, st.st_ino};
#endif
  return FileIdentity{};
}

bool Database::StillAtPath() const {
#ifndef _WIN32
  if (!identity_.known) return true;
  struct stat st {};
  if (stat(path_.c_str(), &st) != 0) return errno != ENOENT && errno != ENOTDIR;
  return static_cast<uint64_t>(st.st_dev) == identity_.device &&
         static_cast<uint64_t>(st.st_ino) == identity_.inode;
#else
  return true;
#endif
}

void Database::RemoveOwnLogFiles() {
  // SQLite leaves them when its file was moved; beside another file, or beside a new
  // database made under the name, they would be taken for that file's.
  const std::pair<const char*, const FileIdentity*> files[] = {{"-wal", &walIdentity_},
                                                               {"-shm", &shmIdentity_}};
  for (const auto& [end, identity] : files) {
    const FileIdentity found = IdentityAt(filePath_ + end);
    if (identity->known && found.known && found.device == identity->device &&
        found.inode == identity->inode) {
      std::remove((filePath_ + end).c_str());
    }
  }
}

bool Database::Connect(const std::string& path, KxDbMode mode, bool exists) {
  int flags = mode == KxDbMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (!exists) flags |= SQLITE_OPEN_CREATE;
  // On a read-only file system, or in a folder this user may not write (mode 555, another
  // owner's), SQLite cannot make the -shm file that reading a WAL database needs. On a
  // read-only file system without a -wal file the database file holds everything, and
  // nothing can change it there. In a folder without a -wal and a -shm file no
  // connection has the database open for writing, and the database file holds
  // everything. Either way it is read as immutable. (With those files SQLite reads them,
  // the -shm file read-only if need be.) They lie beside the file a link leads to. A
  // strict reader reads it as immutable whenever no program has it open, so that it never
  // makes them (StrictReading.cpp).
  std::string name = path;
  std::error_code ec;
  filePath_ = IsSpecialName(path) ? path : std::filesystem::weakly_canonical(path, ec).string();
  if (ec || filePath_.empty()) filePath_ = path;
  const std::string& file = filePath_;
  const auto walSize = std::filesystem::file_size(file + "-wal", ec);
  const bool noWal = ec || walSize == 0;
  const bool noWriterFiles = !FileExists(file + "-wal") && !FileExists(file + "-shm");
  if (mode == KxDbMode::ReadOnly && !IsSpecialName(path) &&
      ((strict_ && WatchUnshared(file)) || (noWal && OnReadOnlyFileSystem(file)) ||
       (noWriterFiles && access(FolderOf(file).c_str(), W_OK) != 0))) {
    name = ImmutableUri(file);
    flags |= SQLITE_OPEN_URI;
  }
  readerMadeFiles_ =
      mode == KxDbMode::ReadOnly && name == path && !IsSpecialName(path) && noWriterFiles;
  int rc = OpenConnection(name.c_str(), &db_, flags);
  statements_.Attach(db_);
  if (rc != SQLITE_OK) {
    return Fail("cannot open database " + Quoted(path) + ": " + SqlFailureText(db_, rc));
  }
  sqlite3_busy_timeout(db_, kOpenBusyTimeoutMs);
  if (mode == KxDbMode::ReadWrite && !IsSpecialName(path))
    sqlite3_busy_handler(db_, WaitWhileOpening, this);
  if (mode == KxDbMode::ReadWrite && sqlite3_db_readonly(db_, "main") == 1) {
    return Fail(Quoted(path) + " is read-only");
  }
  return true;
}

// A new database is made whole under a name of its own, in write-ahead-log mode, and
// only then given its name (a link that fails when the name was taken meanwhile): a
// program ended while it creates one leaves no half-made database, with a journal only
// a writer could undo, under the name the user gave.
//
// Until it is linked the file is nobody's: a program ended before that leaves only the
// file under its own name, which the next creation by a process of that id removes. So
// it is written without a journal and without syncs (the schema, then the switch to the
// write-ahead log, which rewrites the header page), and made durable once, as a whole,
// before the link; the folder is synced after it, so that the name lasts as well. Every
// connection that then opens the database works on it with synchronous=FULL.
bool Database::CreateWhole(const std::string& path) {
  const std::string made = path + ".new-" + std::to_string(static_cast<long long>(getpid()));
  auto removeMade = [&] {
    for (const char* end : {"", "-wal", "-shm", "-journal"}) std::remove((made + end).c_str());
  };
  removeMade();
  sqlite3* db = nullptr;
  int rc = OpenConnection(made.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  const std::string sql =
      std::string("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN IMMEDIATE;") +
      kClientSchema + "COMMIT; PRAGMA journal_mode=WAL;";
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  std::string why = rc == SQLITE_OK ? "" : SqlFailureText(db, rc);
  sqlite3_close(db);
  if (why.empty() && !SyncFile(made, false)) why = std::strerror(errno);
  bool named = false;
  if (why.empty()) {
    named = link(made.c_str(), path.c_str()) == 0;
    if (!named && errno != EEXIST) {
      // A file system without hard links: the name is given by renaming, unless taken.
      std::error_code ec;
      if (!std::filesystem::exists(path, ec)) {
        named = std::rename(made.c_str(), path.c_str()) == 0;
        if (!named) why = std::strerror(errno);
      }
    }
  }
  removeMade();
  // One sync of the folder makes the new name and the removal of the own one durable.
  if (named && !SyncFile(FolderOf(path), true)) why = std::strerror(errno);
  // A name taken meanwhile is another program's file, checked like any existing one.
  madeWhole_ = named && why.empty();
  if (!why.empty()) return Fail("cannot create the client database " + Quoted(path) + ": " + why);
  return true;
}

}  // namespace kxwflat
