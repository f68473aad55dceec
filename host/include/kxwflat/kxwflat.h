// kxwflat: the host's client directory, family files and byte accumulator, kept in one
// SQLite database. The host installs its objects as the process-wide pointers before a
// conversion, with a KxHostScope (at the end of this file); the conversion library only
// calls what is declared here.
//
// Lifetimes: a CKxDb outlives every CKxDbRec it hands out, the CFamFileMgr_DB built on it
// and every CFamFile of that manager. A CFamFile owns its members; a member owns its
// records. The host calls everything from one thread (a batch's writer thread, see
// CKxDb::StartWriterThread, is kxwflat's own).
//
// Storing. Commit of a client directory record or of a family file stores that object in
// one SQLite transaction of its own. A host that converts many clients opens a
// conversion batch instead (CKxDb::BeginBatch): one writer at a time, whose Commits add
// each object's rows to the current client, all inside one write transaction. The host
// ends every client with EndClient, as stored (its rows are kept, and become durable
// together with the batch's next commit) or not stored (its rows are rolled back, as if
// none of its Commits had happened). CommitBatch makes the kept clients durable, at
// least once a second and whenever the rows written since the last commit reach a few
// megabytes, when called at every client boundary; EndBatch commits the rest.
// A client is thus in the database whole or not at all, also when the process is killed
// or the disk fills up: what was not committed is rolled back by SQLite when the file is
// next opened. The host learns which clients are durable from PendingClients and
// DurableClients; when a commit fails, the clients kept since the previous commit are
// lost and must be reported as not stored.
#ifndef KXWFLAT_KXWFLAT_H
#define KXWFLAT_KXWFLAT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kxwhost/Formats.h"

namespace kxwflat {
class DatabaseAccess;  // the library's own way to the connection behind a CKxDb
}

#if defined(_WIN32) && defined(KXWFLAT_BUILDING)
#define KXWFLAT_API __declspec(dllexport)
#elif defined(_WIN32)
#define KXWFLAT_API __declspec(dllimport)
#else
#define KXWFLAT_API __attribute__((visibility("default")))
#endif
// A member of an exported class that stays inside the library (it is not part of the
// interface a host links against).
#if defined(_WIN32)
#define KXWFLAT_LOCAL
#else
#define KXWFLAT_LOCAL __attribute__((visibility("hidden")))
#endif

// Growable byte accumulator.
class KXWFLAT_API Accum {
 public:
  Accum(int initialSize, int growthStep);
  virtual ~Accum();
  Accum(const Accum&) = delete;
  Accum& operator=(const Accum&) = delete;
  // Appends count bytes; false when memory runs out (nothing appended).
  bool AddData(const void* data, int count);
  const unsigned char* Data() const { return data_; }
  int Count() const { return count_; }

 private:
  unsigned char* data_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
  int growth_ = 0;
};

// Error codes returned through the error pointers.
enum KxwflatError : int {
  KXWFLAT_OK = 0,
  KXWFLAT_ERR_NO_DATABASE = 1,    // the database is not open (see CKxDb::ErrorText)
  KXWFLAT_ERR_DATABASE = 2,       // SQLite refused the statement (locked, disk full, ...)
  KXWFLAT_ERR_NOT_FOUND = 3,      // no such family file
  KXWFLAT_ERR_BAD_ARGUMENT = 4,   // a null object or a value outside the stored range
  KXWFLAT_ERR_ACCOUNT_EXISTS = 5  // the account number is already used by a row of the database
};

// The 90-byte client directory record, as raw little-endian bytes (its layout:
// kxwhost::DirRec).
constexpr int KXDBREC_SIZE = kxwhost::DirRec::kSize;
struct KxDbRec_t {
  unsigned char bytes[KXDBREC_SIZE];
};

class CKxDb;

// One client directory record. Owned by the CKxDb that made it; valid until that CKxDb
// is destroyed, also after Commit. A record made inside a conversion batch is valid until
// its client ends (EndClient, or the CommitBatch or EndBatch that rolls the client back).
class KXWFLAT_API CKxDbRec {
 public:
  const KxDbRec_t* GetKxDbRec() const { return &rec_; }
  // Replaces the record's bytes (the second argument is reserved, -1).
  bool SetKxDbRec(const KxDbRec_t* rec, int reserved);
  int32_t Account() const;

 private:
  friend class CKxDb;
  CKxDbRec() = default;
  KxDbRec_t rec_{};
  int64_t key_ = 0;  // the account the record was made for: its client_directory key
};

// How a CKxDb opens its file.
enum class KxDbMode {
  ReadWrite,  // creates the database when the file does not exist; refuses read-only files
  ReadOnly,   // the file must exist; nothing is ever written
  // A private database of its own, made empty with the schema, for a run whose stores are
  // read back and then thrown away (DryRun keeps nothing at all). It has no name (the path must be
  // empty): SQLite keeps it in a temporary file, removed from its folder as soon as it is made, so
  // no other program can open it and it is gone when the CKxDb is destroyed, also when the process
  // is killed. Its pages beyond a small cache are in that file, not in memory, so memory does not
  // grow with the clients stored (the rollback journal is in memory: the pages one transaction
  // changes; a batch keeps its transactions short). Nothing in it is ever synced to the disk.
  // Batches, rollbacks and every read work as on a file.
  Temporary,
  // ReadOnly that leaves nothing beside the file either, for a reader that may be killed
  // at any moment: while no program has the database open (no -wal, -shm or -journal
  // file beside it), the file is read as it stands on disk, without a lock and without the
  // -wal and -shm files SQLite makes for a reader of a write-ahead-log database. It reads
  // the database as it was when opened until a program writes the file (FileChanged);
  // the reader then opens it again. Beside a program that has the database open, the
  // file is read as ReadOnly reads it.
  StrictlyReadOnly,
  // A database that keeps nothing, for a run whose stores are thrown away (a dry run): it
  // has no file (the path must be empty) and no SQLite connection, so nothing is read or
  // written anywhere, and it takes no more memory than one client's rows. It holds no row
  // and never will: whatever reads what is stored finds nothing (ListClients,
  // HighestAccount and FamilyYears answer as for an empty database). Inside a conversion
  // batch a client's Commits keep its rows in memory, where the client's own reads find
  // them (the family files it committed), until EndClient drops them, the client stored
  // or not; CommitBatch has nothing to write. Outside a batch a Commit succeeds and keeps
  // nothing. An account this CKxDb made before is refused, as in every mode.
  DryRun
};

// The client directory.
class KXWFLAT_API CKxDb {
 public:
  // Opens (or creates) the database file. Check Ok() / ErrorText() afterwards. A file
  // that is not a database of this schema, is read-only (or on a read-only file system),
  // is locked by another program or is being written by a conversion batch is refused
  // for writing and left unchanged. ReadOnly works beside a running batch and on a
  // read-only file or file system.
  explicit CKxDb(const char* path);
  CKxDb(const char* path, KxDbMode mode);
  virtual ~CKxDb();
  CKxDb(const CKxDb&) = delete;
  CKxDb& operator=(const CKxDb&) = delete;
  bool Ok() const;
  const char* ErrorText() const;

  // Makes a new record (offset 0 account, 28 account2, 40 kind, 44 year, 52 stamp, all
  // else 0). Null with *error = 5 when the account is already used: made before by this
  // CKxDb, or carried by any row of the database (client directory, family file, member
  // or member record). The record is stored on Commit; the directory owns it.
  CKxDbRec* orphanMakeNewKxDbRec(long account, long account2, int kind, long stamp, int year,
                                 const char* text, int* error /* OUT */);
  // Stores the record in one transaction, or in the current client of a batch.
  bool Commit(CKxDbRec* rec, bool reserved, int* error /* OUT */);

  // The conversion batch (see the top of this file). Only one CKxDb, in any process, has
  // a batch open on a database file at a time; while it does, opening the file for
  // writing is refused at once ("being written by a conversion in progress").
  //
  // Opens the write transaction of a conversion batch; false (ErrorText says why) when
  // it cannot: another batch is writing the file, another program holds its write lock
  // longer than the busy timeout, or a batch is already open here.
  bool BeginBatch();
  // Ends the current client: stored keeps its rows (in the open transaction), else rolls
  // them back. False when keeping failed (then rolled back): a statement of the client
  // failed (a Commit, or a read), or its savepoint could not be released. A client that
  // wrote nothing is kept or dropped without touching the database.
  bool EndClient(bool stored);
  // Makes the kept clients durable: when force, when at least a second has passed since
  // the last commit, or when the client rows written since then reach 8 MB (an eighth
  // of the room left on the disk when that is less), so that a nearly full disk takes
  // the clients it has room for, a commit short. The room the database file needs for
  // the commit's pages is reserved first; when the disk has none, the commit fails. False
  // on failure (ErrorText says why; the clients since the last commit are then lost and
  // must be reported as not stored). A client not yet ended is rolled back first.
  // Every commit first checks that the database's path still names the file opened
  // (see FileReplaced).
  bool CommitBatch(bool force);
  // CommitBatch(true) and leaves batch mode (also when the commit failed). After a lost
  // transaction (a full disk) the write-ahead log is cut back to what was committed, so
  // that the room the lost clients took is free again.
  bool EndBatch();
  // True once a commit of the batch found that the database's path no longer names the
  // file opened: it was deleted, moved or replaced by another file meanwhile. That
  // commit failed (its clients are lost, like those of any failed commit), and nothing
  // more is written to the file: the host stops and says that the clients it stored
  // are not in the database the path names.
  bool FileReplaced() const;
  // Hands the open batch's writing to a thread of its own, until EndBatch: EndClient of a
  // stored client then hands its rows (and the conversion log's rows kept with it) to that
  // thread and returns at once, true, while the thread writes them in the client's
  // savepoint and commits as above; the host converts the next client meanwhile. Every
  // other use of the database in the meantime (reads included) waits until what was
  // handed over before is written, so that it finds those clients as stored (whether an
  // account is used is answered without waiting, as exactly). A client whose own rows the
  // thread cannot write is rolled back alone and told by TakeFailedClient. A failure that
  // costs the batch its transaction loses the batch, as a failed commit does: every
  // client not yet durable, those handed over after it too, is lost (the counts below
  // tell it at the next CommitBatch, which then returns false), and nothing more is
  // written. False, nothing changed, outside a batch, for a dry run or when the thread is
  // already there.
  bool StartWriterThread();
  // With the writer thread: a stored client whose own rows could not be written while
  // the batch went on (rolled back whole, as EndClient does without the thread), as of
  // the last CommitBatch, each told once and in order: its number among the clients
  // EndClient handed over (from 0) and why. Such a client is counted as kept (pending,
  // then durable or lost with the others) but is not in the database. False when there
  // is none.
  bool TakeFailedClient(long* number /* OUT */, std::string* why /* OUT */);
  bool InBatch() const;
  // True when a conversion batch holds the database file's writers' lock now: this
  // CKxDb's, or one of another CKxDb or process (a reader asks, to tell a run in progress
  // from one that was killed). False where the platform has no such lock.
  bool ConversionInProgress() const;
  // Clients kept by EndClient since the last durable commit of the batch.
  int PendingClients() const;
  // Clients made durable by the commits of the current (or last) batch. The host that
  // keeps its own list of kept clients, in order, knows after every call which of them
  // are durable (the first DurableClients) and which were lost (those beyond the durable
  // ones and the PendingClients).
  long DurableClients() const;
  // Times the batch lost its open transaction: a failed commit, or SQLite rolling it back
  // by itself after a disk-full or I/O error. The clients kept since the last commit went
  // with it; further stores are unlikely to fare better, so a host stops its run.
  int BatchLosses() const;

  // The stored client directory records, by ascending account. False on a database error.
  bool ListClients(std::vector<KxDbRec_t>* records /* OUT */) const;
  // How long a store waits for another program's write lock before it fails (10 s when
  // opened).
  void SetBusyTimeout(int milliseconds);
  // Commits of directory records and family files that failed since the database was
  // opened (each is also reported on standard error).
  int StoreFailures() const;
  // The highest account number used by any row of the database: client directory,
  // family file, member or member record (0 when empty, -1 on error).
  long HighestAccount() const;
  // orphanMakeNewKxDbRec calls refused with error 5 since the database was opened.
  int RefusedAccounts() const;
  // The years of the family files of account, ascending. False on a database error.
  bool FamilyYears(long account, std::vector<int>* years /* OUT */) const;
  // Opened StrictlyReadOnly from the file as it stood: true once a program has written
  // the file since, so that what was read may be torn and is to be read again from the
  // database opened anew. False for a database opened any other way.
  bool FileChanged() const;

 private:
  friend class kxwflat::DatabaseAccess;
  struct Impl;
  Impl* impl_;
};

// Notified of every client a conversion creates. NotifyClient keeps the host's second
// virtual slot (see CMemRec).
class KXWFLAT_API CKXFileDir {
 public:
  virtual ~CKXFileDir();
  virtual int NotifyClient(long previousAccount, int year);
};

class CFamFile;
class CFamFileMgr_DB;
namespace kxwflat {
class Database;  // the connection behind a CKxDb (internal)
}
class CFamMemAllData;

// The host's layouts of a member and of its records, which the conversion reads directly:
// the member's identifier word sits at offset 12 of the member object and a record's
// stored length at offset 28 of the record object. The reserved words fill the space
// behind the vtable pointer up to those words, fewer of them where a pointer takes 8 bytes,
// so that the words keep their offsets in every build.
constexpr int KXWFLAT_MEMBER_IDENTIFIER_OFFSET = 12;
constexpr int KXWFLAT_RECORD_LENGTH_OFFSET = 28;

// A member record (22, 23, ...) of a family file member. Owned by its member.
//
// The virtual functions of these classes keep the host's slots, counted from 1 in the
// host compiler's (Microsoft C++) vtable, where the destructor takes the first slot: of
// a record, ReadRec is the second and WriteRec the third.
class KXWFLAT_API CMemRec {
 public:
  CMemRec() = default;
  virtual ~CMemRec();
  CMemRec(const CMemRec&) = delete;
  CMemRec& operator=(const CMemRec&) = delete;
  // Copies at most capacity bytes of the record into buffer and sets *length to the
  // number copied; false when the record did not fit.
  virtual bool ReadRec(void* buffer /* OUT */, int capacity, int* length /* OUT */, int reserved);
  // Replaces the record's bytes; false (record unchanged) for a negative length, null
  // bytes or no memory.
  virtual bool WriteRec(const void* bytes, int length, int reserved);
  int32_t StoredLength() const { return storedLength_; }
  const std::vector<unsigned char>& Bytes() const { return bytes_; }

 protected:
  friend class CFamMemAllData;
  friend class CFamFile;
  // Replaces the bytes and their stored length together.
  void SetBytes(std::vector<unsigned char> bytes) {
    bytes_ = std::move(bytes);
    storedLength_ = static_cast<int32_t>(bytes_.size());
  }
  int32_t reserved_[(KXWFLAT_RECORD_LENGTH_OFFSET - sizeof(void*)) / sizeof(int32_t)] = {};
  int32_t storedLength_ = 0;  // always bytes_.size()
  std::vector<unsigned char> bytes_;
};

// The permanent record of a member (fixed record followed by the client image).
class KXWFLAT_API CMemRecPerm : public CMemRec {};

// A member of a family file, identified by its member id.
class KXWFLAT_API CFamMem {
 public:
  virtual ~CFamMem();
  // Initialises a new member from its client directory record.
  virtual void Init(CKxDbRec* rec, int year);
  // The member's identifier word (the account number it was initialised from).
  int32_t Identifier() const { return identifier_; }
  int32_t MemberId() const { return memberId_; }

 protected:
  int32_t reserved_[(KXWFLAT_MEMBER_IDENTIFIER_OFFSET - sizeof(void*)) / sizeof(int32_t)] = {};
  int32_t identifier_ = 0;
  int32_t memberId_ = 0;
};

// A member with all its records: the permanent record and records 22 and 23. Owned by
// the caller until handed to CFamFile::AddMemberAndTakeOwnership.
class KXWFLAT_API CFamMemAllData : public CFamMem {
 public:
  CFamMemAllData(CFamFile* file, int reserved);
  ~CFamMemAllData() override;
  // Record 22 or 23; null for any other number.
  CMemRec* GetRec(int recordNo, int reserved1, bool reserved2);
  CMemRecPerm* GetPermRec();

 private:
  friend class CFamFile;
  // Sets the ids of a member read back from the database.
  void Restore(int32_t memberId, int32_t identifier);
  CFamFile* file_;
  CMemRecPerm perm_;
  CMemRec rec22_;
  CMemRec rec23_;
};

class KXWFLAT_API CFam {
 public:
  virtual ~CFam();
  CFam(const CFam&) = delete;
  CFam& operator=(const CFam&) = delete;
  // The member with that member id, or null.
  CFamMemAllData* GetMemberById(long id);

 protected:
  struct Members;
  Members* members_;
  CFam();
};

// The family file of one (account, year), held in memory between loading and Commit.
// A CFamFile constructed directly finds its database through the process-wide manager
// g_pCFamFileMgr, as it is when the object is made; without a manager every load and
// commit fails. Members returned by GetMemberById live as long as the file object.
class KXWFLAT_API CFamFile : public CFam {
 public:
  CFamFile(long account, int year, int reserved1, bool reserved2);
  ~CFamFile() override;
  // Reads the family file's members from the database, when the file exists.
  bool InitializeFromFile(bool reserved);
  // True when the family file of (account, year) exists and was loaded.
  bool Load(long account, int year, bool reserved, int* error /* OUT */);
  void AddMemberAndTakeOwnership(CFamMemAllData* member);
  // Writes the file and its members in one transaction.
  virtual bool Commit(int* error /* OUT */);
  void SetModified(int modified);
  // Gives a file obtained from CFamFileMgr_DB::GetFamFile back to its manager, which
  // destroys it; the caller must not use it afterwards. Does nothing for any other file.
  void ReleaseFile();

  long Account() const { return account_; }
  int Year() const { return year_; }
  bool Modified() const { return modified_; }

 private:
  friend class CFamFileMgr_DB;
  // Replaces the members in memory by those stored for (account_, year_).
  bool LoadMembers(int* error /* OUT */);
  // Reads the members stored for (account_, year_) on db's connection into *loaded; an
  // error code (KXWFLAT_OK when read).
  KXWFLAT_LOCAL int ReadMembers(kxwflat::Database& db, Members* loaded /* OUT */);
  // Inside a batch: the members the current client committed for this file (*found), or
  // none when the account is one the client made fresh. False when the database must be
  // read instead.
  KXWFLAT_LOCAL bool LoadFromClientRows(kxwflat::Database& db, bool* found /* OUT */);
  // Inside a batch: keeps the file's rows with the current client's, to be written when
  // the client ends.
  KXWFLAT_LOCAL bool KeepInClientRows(kxwflat::Database& db, int* error /* OUT */);
  long account_;
  int year_;
  bool modified_ = false;
  CFamFileMgr_DB* mgr_;   // where the database comes from; may be null
  bool managed_ = false;  // handed out by GetFamFile, destroyed by ReleaseFile
};

// Family file manager of the client database. Files it hands out with GetFamFile that
// were not given back are destroyed with the manager.
//
// Its virtual functions keep the host's slots (see CMemRec): OpenFamFile is the eighth
// and GetFamFile the thirteenth; the Reserved ones only hold the slots between them and
// do nothing.
class KXWFLAT_API CFamFileMgr_DB {
 public:
  explicit CFamFileMgr_DB(CKxDb* db);
  virtual ~CFamFileMgr_DB();
  CFamFileMgr_DB(const CFamFileMgr_DB&) = delete;
  CFamFileMgr_DB& operator=(const CFamFileMgr_DB&) = delete;
  virtual void Reserved2();
  virtual void Reserved3();
  virtual void Reserved4();
  virtual void Reserved5();
  virtual void Reserved6();
  virtual void Reserved7();
  // A new file object for (account, year), owned by the caller.
  virtual CFamFile* OpenFamFile(long account, int year, int reserved);
  virtual void Reserved9();
  virtual void Reserved10();
  virtual void Reserved11();
  virtual void Reserved12();
  // A managed file object when the family file exists, else null; give it back with
  // CFamFile::ReleaseFile.
  virtual CFamFile* GetFamFile(long account, int year, int r1, int r2, int r3,
                               int* error /* OUT */);
  CKxDb* Db() const { return db_; }

 private:
  friend class CFamFile;
  struct Managed;
  CKxDb* db_;
  Managed* managed_;
};

// Process-wide host objects, read by the conversion library (may be null). A host sets
// them with a KxHostScope rather than by hand.
extern KXWFLAT_API CKxDb* g_pCKxDb;
extern KXWFLAT_API CKXFileDir* g_pCKXFileDir;
extern KXWFLAT_API CFamFileMgr_DB* g_pCFamFileMgr;

// The host objects of a conversion, installed as the process-wide pointers for the
// scope's lifetime: g_pCKxDb is the given database, g_pCFamFileMgr a family file manager
// on it that the scope owns (Families()), and g_pCKXFileDir the given file directory or,
// by default, a plain one of the scope's own. Made before Xfer_T3 and destroyed after it
// returns.
//
// The destructor puts back the three pointers the constructor found, so scopes nest as
// automatic objects do: the innermost ends first. A pointer changed by hand inside the
// scope (a test taking one away) is overwritten by the one restored.
//
// REQUIRES: the database, and a file directory handed in, outlive the scope; the family
// files obtained from Families() are given back before it ends.
class KXWFLAT_API KxHostScope {
 public:
  explicit KxHostScope(CKxDb& db);
  // The caller's file directory; null notifies nobody of the clients made.
  KxHostScope(CKxDb& db, CKXFileDir* fileDir);
  ~KxHostScope();
  KxHostScope(const KxHostScope&) = delete;
  KxHostScope& operator=(const KxHostScope&) = delete;

  CFamFileMgr_DB& Families() { return families_; }

 private:
  CKXFileDir ownFileDir_;
  CFamFileMgr_DB families_;
  CKxDb* previousDb_;
  CKXFileDir* previousFileDir_;
  CFamFileMgr_DB* previousFamilies_;
};

#endif
