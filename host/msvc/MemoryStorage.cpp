// kxwflat in memory, for the stand-in host built in the Microsoft C++ ABI: the classes of
// the header with the client directory and the family files kept in the CKxDb, in the
// same rows and with the same results as the SQLite kxwflat outside a conversion batch
// (a batch cannot be opened here). WriteMemoryStore writes the rows out.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "MemoryStore.h"
#include "kxwflat/kxwflat.h"

namespace {

namespace DirRec = kxwhost::DirRec;
using kxwhost::GetLE32;
using kxwhost::PutLE32;

// The record numbers WriteMemoryStore prints for each member, in this order; the first goes with
// rec22, the other with rec23.
constexpr int kStoredRecords[] = {kxwhost::kMemberRecordLater, kxwhost::kMemberRecordYearN};

struct StoredMember {
  int32_t memberId = 0;
  int32_t identifier = 0;
  std::vector<unsigned char> perm;
  std::vector<unsigned char> rec22;
  std::vector<unsigned char> rec23;
};

struct StoredFamily {
  long account = 0;
  int year = 0;
  std::vector<StoredMember> members;  // by member id
};

struct DirectoryRow {
  int64_t account = 0;
  KxDbRec_t rec{};
};

void SetError(int* error, int code) {
  if (error != nullptr) *error = code;
}

// Can fail only where long is wider than 32 bits; on Windows it holds for every value.
bool FitsInt32(long value) { return value >= INT32_MIN && value <= INT32_MAX; }

}  // namespace

// The rows are kept sorted by the code that inserts them, not by a later sort: Commit relies on
// the order of directory for its binary search, and WriteMemoryStore prints in stored order.
struct CKxDb::Impl {
  // Owns the records, so a pointer handed out stays valid until the CKxDb is destroyed; growth of
  // the vector moves the unique_ptrs, not the records.
  std::vector<std::unique_ptr<CKxDbRec>> made;  // every record handed out
  std::vector<DirectoryRow> directory;          // committed, by account
  std::vector<StoredFamily> families;           // by account, then year
  int refusedAccounts = 0;

  // The pointer leads into the vector and is invalid after the next insertion into families.
  StoredFamily* Family(long account, int year) {
    for (StoredFamily& family : families)
      if (family.account == account && family.year == year) return &family;
    return nullptr;
  }
  // Account numbers and member ids share one number space: a number is taken if it belongs to a
  // record handed out, even one not committed, to a family, to a member or to a directory row.
  bool Used(int64_t account) const {
    for (const auto& rec : made)
      if (rec->Account() == account) return true;
    for (const StoredFamily& family : families) {
      if (family.account == account) return true;
      for (const StoredMember& member : family.members)
        if (member.memberId == account) return true;
    }
    return std::any_of(directory.begin(), directory.end(), [&](const DirectoryRow& row) {
      return row.account == account;
    });
  }
};

namespace kxwflat {

// The store behind a CKxDb, for the classes of the family files.
class DatabaseAccess {
 public:
  // Null when there is no manager, no database behind it, or the database failed to allocate its
  // store, so callers need one check for all three.
  static CKxDb::Impl* Of(CFamFileMgr_DB* mgr) {
    return mgr != nullptr && mgr->Db() != nullptr ? mgr->Db()->impl_ : nullptr;
  }
  static const CKxDb::Impl* Of(const CKxDb& db) { return db.impl_; }
};

}  // namespace kxwflat

// Replaces the bytes but not key_. Commit files the row under the account the record was made
// with, whatever account the new bytes contain.
bool CKxDbRec::SetKxDbRec(const KxDbRec_t* rec, int) {
  if (rec == nullptr) return false;
  rec_ = *rec;
  return true;
}

int32_t CKxDbRec::Account() const { return static_cast<int32_t>(key_); }

CKxDb::CKxDb(const char* path) : CKxDb(path, KxDbMode::ReadWrite) {}
// Path and mode are ignored. If the allocation fails, impl_ stays null, which Ok reports and the
// other methods test.
CKxDb::CKxDb(const char*, KxDbMode) : impl_(new (std::nothrow) Impl) {}
CKxDb::~CKxDb() { delete impl_; }
bool CKxDb::Ok() const { return impl_ != nullptr; }
const char* CKxDb::ErrorText() const { return impl_ != nullptr ? "" : "out of memory"; }

// Makes a record with its account, kind, year and stamp fields filled in. The record stays owned
// by this CKxDb, so the caller must not delete it, and it reaches the directory only through
// Commit.
CKxDbRec* CKxDb::orphanMakeNewKxDbRec(long account, long account2, int kind, long stamp, int year,
                                      const char*, int* error) {
  // The comma operator stores the error code and then yields the null result; the same form is
  // used for the returns below.
  if (!Ok()) return SetError(error, KXWFLAT_ERR_NO_DATABASE), nullptr;
  if (!FitsInt32(account) || !FitsInt32(account2) || !FitsInt32(stamp))
    return SetError(error, KXWFLAT_ERR_BAD_ARGUMENT), nullptr;
  if (impl_->Used(account)) {
    ++impl_->refusedAccounts;
    return SetError(error, KXWFLAT_ERR_ACCOUNT_EXISTS), nullptr;
  }
  std::unique_ptr<CKxDbRec> rec(new (std::nothrow) CKxDbRec);
  if (!rec) return SetError(error, KXWFLAT_ERR_DATABASE), nullptr;
  rec->key_ = account;
  unsigned char* b = rec->rec_.bytes;
  PutLE32(b, DirRec::kAccount, static_cast<int32_t>(account));
  PutLE32(b, DirRec::kAccount2, static_cast<int32_t>(account2));
  PutLE32(b, DirRec::kKind, kind);
  PutLE32(b, DirRec::kYear, year);
  PutLE32(b, DirRec::kStamp, static_cast<int32_t>(stamp));
  impl_->made.push_back(std::move(rec));
  SetError(error, KXWFLAT_OK);
  return impl_->made.back().get();
}

bool CKxDb::Commit(CKxDbRec* rec, bool, int* error) {
  if (!Ok()) return SetError(error, KXWFLAT_ERR_NO_DATABASE), false;
  // Compares addresses only, so a null or foreign pointer is refused before anything is read
  // through it.
  const bool ours = std::any_of(
      impl_->made.begin(), impl_->made.end(), [&](const auto& made) { return made.get() == rec; });
  if (!ours) return SetError(error, KXWFLAT_ERR_BAD_ARGUMENT), false;
  auto& rows = impl_->directory;
  // Finds the first row whose account is not below the key. With accounts 3 and 8 stored, 5 is
  // inserted before 8, while 8 overwrites its own row.
  auto at = std::lower_bound(
      rows.begin(), rows.end(), rec->key_, [](const DirectoryRow& row, int64_t key) {
        return row.account < key;
      });
  if (at != rows.end() && at->account == rec->key_) {
    at->rec = rec->rec_;
  } else {
    rows.insert(at, DirectoryRow{rec->key_, rec->rec_});
  }
  return SetError(error, KXWFLAT_OK), true;
}

// Since no batch can begin, the calls that depend on one fail and the counters stay at zero;
// clients are stored one by one through Commit.
bool CKxDb::BeginBatch() { return false; }
bool CKxDb::EndClient(bool) { return false; }
bool CKxDb::CommitBatch(bool) { return false; }
bool CKxDb::EndBatch() { return false; }
bool CKxDb::StartWriterThread() { return false; }
bool CKxDb::TakeFailedClient(long*, std::string*) { return false; }
bool CKxDb::InBatch() const { return false; }
int CKxDb::PendingClients() const { return 0; }
long CKxDb::DurableClients() const { return 0; }
int CKxDb::BatchLosses() const { return 0; }
bool CKxDb::FileReplaced() const { return false; }
void CKxDb::SetBusyTimeout(int) {}
int CKxDb::StoreFailures() const { return 0; }
int CKxDb::RefusedAccounts() const { return impl_ != nullptr ? impl_->refusedAccounts : 0; }

// Replaces the contents of records with copies, in ascending order of account.
bool CKxDb::ListClients(std::vector<KxDbRec_t>* records) const {
  if (!Ok() || records == nullptr) return false;
  records->clear();
  for (const DirectoryRow& row : impl_->directory) records->push_back(row.rec);
  return true;
}

// Returns -1 without a store and 0 for an empty one. Member ids count as well as accounts, but
// records made and not yet committed do not, although Used treats their numbers as taken.
long CKxDb::HighestAccount() const {
  if (!Ok()) return -1;
  int64_t highest = 0;
  for (const DirectoryRow& row : impl_->directory) highest = std::max(highest, row.account);
  for (const StoredFamily& family : impl_->families) {
    highest = std::max<int64_t>(highest, family.account);
    for (const StoredMember& member : family.members)
      highest = std::max<int64_t>(highest, member.memberId);
  }
  return static_cast<long>(highest);
}

// An account without family files gives true and an empty list; false means that there is no store
// or no list to fill.
bool CKxDb::FamilyYears(long account, std::vector<int>* years) const {
  if (!Ok() || years == nullptr) return false;
  years->clear();
  for (const StoredFamily& family : impl_->families)
    if (family.account == account) years->push_back(family.year);
  std::sort(years->begin(), years->end());
  return true;
}

bool CKxDb::FileChanged() const { return false; }  // nothing but this CKxDb writes it

CKXFileDir::~CKXFileDir() = default;
int CKXFileDir::NotifyClient(long, int) { return 0; }

struct CFam::Members {
  std::vector<std::unique_ptr<CFamMemAllData>> list;
};

CFam::CFam() : members_(new (std::nothrow) Members) {}
CFam::~CFam() { delete members_; }

// The member stays owned by this object. The pointer goes stale when the members are reloaded or
// when a member with the same id is added.
CFamMemAllData* CFam::GetMemberById(long id) {
  if (members_ == nullptr) return nullptr;
  for (auto& member : members_->list)
    if (member->MemberId() == id) return member.get();
  return nullptr;
}

// Starts with the global manager; OpenFamFile and GetFamFile replace it with the manager they are
// called on.
CFamFile::CFamFile(long account, int year, int, bool)
    : account_(account), year_(year), mgr_(g_pCFamFileMgr) {}
CFamFile::~CFamFile() = default;

// Copies the stored members of this account and year into new objects. A missing family is
// reported as KXWFLAT_ERR_NOT_FOUND and leaves the present members as they were.
bool CFamFile::LoadMembers(int* error) {
  auto* db = kxwflat::DatabaseAccess::Of(mgr_);
  if (db == nullptr || members_ == nullptr) return SetError(error, KXWFLAT_ERR_NO_DATABASE), false;
  const StoredFamily* family = db->Family(account_, year_);
  if (family == nullptr) return SetError(error, KXWFLAT_ERR_NOT_FOUND), false;
  Members loaded;
  for (const StoredMember& kept : family->members) {
    auto member = std::make_unique<CFamMemAllData>(this, 1);
    member->Restore(kept.memberId, kept.identifier);
    member->perm_.SetBytes(kept.perm);
    member->rec22_.SetBytes(kept.rec22);
    member->rec23_.SetBytes(kept.rec23);
    loaded.list.push_back(std::move(member));
  }
  // The new list is swapped in once it is complete; the old members are destroyed with loaded when
  // the function ends.
  members_->list.swap(loaded.list);
  modified_ = false;
  return SetError(error, KXWFLAT_OK), true;
}

bool CFamFile::InitializeFromFile(bool) {
  int error = 0;
  return LoadMembers(&error);
}

bool CFamFile::Load(long account, int year, bool, int* error) {
  // LoadMembers looks the family up by these two fields, so they are set first.
  account_ = account;
  year_ = year;
  return LoadMembers(error);
}

void CFamFile::AddMemberAndTakeOwnership(CFamMemAllData* member) {
  if (member == nullptr) return;
  // Takes ownership before the next check, so the member is freed even when there is no list to
  // hold it.
  std::unique_ptr<CFamMemAllData> owned(member);
  if (members_ == nullptr) return;
  auto& list = members_->list;
  // Ids are unique within the list: a member with a known id takes the place of the old one, which
  // is destroyed.
  auto same = std::find_if(
      list.begin(), list.end(), [&](const auto& m) { return m->MemberId() == member->MemberId(); });
  if (same != list.end()) {
    *same = std::move(owned);
  } else {
    list.push_back(std::move(owned));
  }
  modified_ = true;
}

// Merges the members into the stored family by id. Stored members that are not in this object's
// list are kept, so a commit adds or overwrites rows but removes none.
bool CFamFile::Commit(int* error) {
  auto* db = kxwflat::DatabaseAccess::Of(mgr_);
  if (db == nullptr || members_ == nullptr) return SetError(error, KXWFLAT_ERR_NO_DATABASE), false;
  // A family file comes into existence only with a member in it.
  if (members_->list.empty()) return SetError(error, KXWFLAT_OK), true;
  StoredFamily* family = db->Family(account_, year_);
  if (family == nullptr) {
    // Finds the first family that sorts after this account and year: between years 2023 and 2025
    // of one account, 2024 goes in before 2025.
    auto at = std::find_if(db->families.begin(), db->families.end(), [&](const StoredFamily& f) {
      return f.account > account_ || (f.account == account_ && f.year > year_);
    });
    // The address is taken from the iterator insert returns, because the insertion may move the
    // whole vector.
    family = &*db->families.insert(at, StoredFamily{account_, year_, {}});
  }
  for (auto& m : members_->list) {
    StoredMember row{
        m->MemberId(), m->Identifier(), m->perm_.Bytes(), m->rec22_.Bytes(), m->rec23_.Bytes()};
    // Stops at the first id not below the new one. With ids 1 and 4 stored, 3 is inserted before
    // 4, and 4 replaces its row.
    auto at = std::find_if(family->members.begin(),
                           family->members.end(),
                           [&](const StoredMember& s) { return s.memberId >= row.memberId; });
    if (at != family->members.end() && at->memberId == row.memberId) {
      *at = std::move(row);
    } else {
      family->members.insert(at, std::move(row));
    }
  }
  modified_ = false;
  return SetError(error, KXWFLAT_OK), true;
}

void CFamFile::SetModified(int modified) { modified_ = modified != 0; }

// The files GetFamFile handed out and that have not been released; the manager deletes them when
// it is destroyed.
struct CFamFileMgr_DB::Managed {
  std::vector<CFamFile*> files;
};

// Deletes the object itself, so the caller must not touch it afterwards. A file the manager does
// not hold is left alone.
void CFamFile::ReleaseFile() {
  if (!managed_ || mgr_ == nullptr || mgr_->managed_ == nullptr) return;
  auto& files = mgr_->managed_->files;
  // The pointer must leave the list before the delete, or the manager's destructor would delete
  // the file a second time.
  files.erase(std::remove(files.begin(), files.end(), this), files.end());
  delete this;
}

CFamFileMgr_DB::CFamFileMgr_DB(CKxDb* db) : db_(db), managed_(new (std::nothrow) Managed) {}

// Files still held die here, so pointers from GetFamFile must not be used after the manager is
// gone.
CFamFileMgr_DB::~CFamFileMgr_DB() {
  if (managed_ == nullptr) return;
  for (CFamFile* file : managed_->files) delete file;
  delete managed_;
}

// Gives an object with no members loaded, which the manager does not record and so will not
// delete. Null means out of memory.
CFamFile* CFamFileMgr_DB::OpenFamFile(long account, int year, int) {
  auto* file = new (std::nothrow) CFamFile(account, year, 1, false);
  if (file != nullptr) file->mgr_ = this;
  return file;
}

// Opens and loads a stored family and keeps the file under the manager. Each call makes a new
// object, even for an account and year already open. When loading fails, the object is freed and
// error holds the code from LoadMembers.
CFamFile* CFamFileMgr_DB::GetFamFile(long account, int year, int, int, int, int* error) {
  if (managed_ == nullptr) return SetError(error, KXWFLAT_ERR_NO_DATABASE), nullptr;
  std::unique_ptr<CFamFile> file(new (std::nothrow) CFamFile(account, year, 1, false));
  if (!file) return SetError(error, KXWFLAT_ERR_DATABASE), nullptr;
  file->mgr_ = this;
  if (!file->LoadMembers(error)) return nullptr;
  // Recorded while the unique_ptr still owns the file, so it is freed if the list cannot grow.
  managed_->files.push_back(file.get());
  file->managed_ = true;
  return file.release();
}

namespace {

// Two uppercase digits for each byte with no separator: 0x0A and 0xFF give "0AFF".
void WriteHex(std::FILE* out, const unsigned char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) std::fprintf(out, "%02X", bytes[i]);
}

void WriteHex(std::FILE* out, const std::vector<unsigned char>& bytes) {
  WriteHex(out, bytes.data(), bytes.size());
}

}  // namespace

// Writes one text line for each row, with fields separated by "|", grouped by kind: directory,
// families, members, then member records. The separate passes over the families keep each group
// together.
bool WriteMemoryStore(const CKxDb& db, const char* path) {
  const auto* impl = kxwflat::DatabaseAccess::Of(db);
  if (impl == nullptr) return false;
  // Binary mode keeps Windows from turning each newline into a carriage return and newline.
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return false;
  for (const DirectoryRow& row : impl->directory) {
    std::fprintf(out, "client_directory|%lld|", static_cast<long long>(row.account));
    WriteHex(out, row.rec.bytes, KXDBREC_SIZE);
    std::fputc('\n', out);
  }
  for (const StoredFamily& family : impl->families)
    std::fprintf(out, "family_file|%ld|%d\n", family.account, family.year);
  for (const StoredFamily& family : impl->families) {
    for (const StoredMember& member : family.members) {
      std::fprintf(out,
                   "member|%ld|%d|%d|%d|",
                   family.account,
                   family.year,
                   static_cast<int>(member.memberId),
                   static_cast<int>(member.identifier));
      WriteHex(out, member.perm);
      std::fputc('\n', out);
    }
  }
  for (const StoredFamily& family : impl->families) {
    for (const StoredMember& member : family.members) {
      // Each member gives a line for each record number, even when the record has no bytes.
      for (int recordNo : kStoredRecords) {
        std::fprintf(out,
                     "member_record|%ld|%d|%d|%d|",
                     family.account,
                     family.year,
                     static_cast<int>(member.memberId),
                     recordNo);
        WriteHex(out, recordNo == kxwhost::kMemberRecordLater ? member.rec22 : member.rec23);
        std::fputc('\n', out);
      }
    }
  }
  // The error flag is read before fclose, after which the stream may not be used. In the return,
  // fclose stands first so that the file is closed even when a write failed.
  const bool written = std::ferror(out) == 0;
  return std::fclose(out) == 0 && written;
}
