// kxwflat: the host's client directory, family files and byte accumulator, kept in one
// SQLite database. The host sets the process-wide pointers before a conversion; the
// conversion library only calls what is declared here.
#ifndef KXWFLAT_KXWFLAT_H
#define KXWFLAT_KXWFLAT_H

#include <cstdint>

#define KXWFLAT_API __attribute__((visibility("default")))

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

// The 90-byte client directory record, as raw little-endian bytes.
struct KxDbRec_t {
  unsigned char bytes[90];
};
constexpr int KXDBREC_SIZE = 90;

class CKxDb;

// One client directory record.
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
};

// The client directory.
class KXWFLAT_API CKxDb {
 public:
  // Opens (or creates) the database file. Check Ok() / ErrorText() afterwards.
  explicit CKxDb(const char* path);
  virtual ~CKxDb();
  CKxDb(const CKxDb&) = delete;
  CKxDb& operator=(const CKxDb&) = delete;
  bool Ok() const;
  const char* ErrorText() const;

  // Makes a new record (offset 0 account, 28 account2, 40 kind, 44 year, 52 stamp, all
  // else 0). Null with *error = 5 when the account is already in the directory. The
  // record is stored on Commit; the directory owns it.
  CKxDbRec* orphanMakeNewKxDbRec(long account, long account2, int kind, long stamp, int year,
                                 const char* text, int* error /* OUT */);
  // Stores the record in one transaction.
  bool Commit(CKxDbRec* rec, bool reserved, int* error /* OUT */);

  struct Impl;
  Impl* impl() const { return impl_; }

 private:
  Impl* impl_;
};

// Notified of every client a conversion creates.
class KXWFLAT_API CKXFileDir {
 public:
  virtual ~CKXFileDir();
  virtual int NotifyClient(long previousAccount, int year);
};

class CFamFile;
class CFamMemAllData;

// A member record (22, 23, ...) of a family file member.
class KXWFLAT_API CMemRec {
 public:
  virtual ~CMemRec();
  // Copies at most capacity bytes of the record into buffer and sets *length.
  virtual bool ReadRec(void* buffer /* OUT */, int capacity, int* length /* OUT */, int reserved);
  // Replaces the record's bytes.
  virtual bool WriteRec(const void* bytes, int length, int reserved);
  int32_t StoredLength() const { return static_cast<int32_t>(length_); }

 protected:
  friend class CFamMemAllData;
  friend class CFamFile;
  unsigned char* bytes_ = nullptr;
  int length_ = 0;
};

// The permanent record of a member (fixed record followed by the client image).
class KXWFLAT_API CMemRecPerm : public CMemRec {};

class KXWFLAT_API CFamMem {
 public:
  virtual ~CFamMem();
  // Initialises a new member from its client directory record.
  virtual void Init(CKxDbRec* rec, int year);
  // The member's identifier word (the account number it was initialised from).
  int32_t Identifier() const { return identifier_; }
  int32_t MemberId() const { return memberId_; }

 protected:
  int32_t identifier_ = 0;
  int32_t memberId_ = 0;
};

class KXWFLAT_API CFamMemAllData : public CFamMem {
 public:
  CFamMemAllData(CFamFile* file, int reserved);
  ~CFamMemAllData() override;
  // Record 22 or 23; null for any other number.
  CMemRec* GetRec(int recordNo, int reserved1, bool reserved2);
  CMemRecPerm* GetPermRec();

 private:
  friend class CFamFile;
  CFamFile* file_;
  CMemRecPerm perm_;
  CMemRec rec22_;
  CMemRec rec23_;
};

class KXWFLAT_API CFam {
 public:
  virtual ~CFam();
  CFamMemAllData* GetMemberById(long id);

 protected:
  struct Members;
  Members* members_;
  CFam();
};

// The family file of one (account, year).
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
  // Gives a file obtained from CFamFileMgr_DB::GetFamFile back to its manager.
  void ReleaseFile();

  long Account() const { return account_; }
  int Year() const { return year_; }

 private:
  long account_;
  int year_;
  bool modified_ = false;
};

// Family file manager of the client database.
class KXWFLAT_API CFamFileMgr_DB {
 public:
  explicit CFamFileMgr_DB(CKxDb* db);
  virtual ~CFamFileMgr_DB();
  // A new file object for (account, year), owned by the caller.
  virtual CFamFile* OpenFamFile(long account, int year, int reserved);
  // A managed file object when the family file exists, else null; give it back with
  // CFamFile::ReleaseFile.
  virtual CFamFile* GetFamFile(long account, int year, int r1, int r2, int r3, int* error /* OUT */);
  CKxDb* Db() const { return db_; }

 private:
  CKxDb* db_;
};

// Process-wide host objects, set by the host before a conversion (may be null).
extern KXWFLAT_API CKxDb* g_pCKxDb;
extern KXWFLAT_API CKXFileDir* g_pCKXFileDir;
extern KXWFLAT_API CFamFileMgr_DB* g_pCFamFileMgr;

#endif
