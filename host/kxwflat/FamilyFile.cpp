// Family files: a CFamFile loads the members of one (account, year) from the database,
// lets the caller change them in memory, and writes the file with all its members in one
// transaction on Commit. The manager hands out caller-owned and managed file objects.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

#include "Database.h"

using kxwflat::Database;
using kxwflat::Statement;
using kxwflat::Transaction;

// The vector holds owning pointers, so a member's address stays the same when the list grows or is
// swapped into another file. It changes hands only as a whole on load, or entry by entry in
// AddMemberAndTakeOwnership.
struct CFam::Members {
  std::vector<std::unique_ptr<CFamMemAllData>> list;
};

// Owns the files GetFamFile handed out: ReleaseFile takes one out and deletes it, the manager's
// destructor deletes the rest.
struct CFamFileMgr_DB::Managed {
  std::set<CFamFile*> files;
};

namespace {

constexpr int kStoredRecords[] = {kxwhost::kMemberRecordLater, kxwhost::kMemberRecordYearN};

void SetError(int* error, int code) {
  if (error != nullptr) *error = code;
}

// A missing manager and a manager without a database both give null, which callers report as
// KXWFLAT_ERR_NO_DATABASE.
Database* DatabaseOf(CFamFileMgr_DB* mgr) {
  return mgr != nullptr && mgr->Db() != nullptr ? kxwflat::DatabaseOf(*mgr->Db()) : nullptr;
}

// The step's code goes out through rc because false alone is ambiguous: SQLITE_DONE means no such
// family, anything else a failed read.
bool FamilyExists(Database& db, long account, int year, int* rc /* OUT */) {
  Statement has(db.Statements(), kxwflat::kFamilyHas);
  *rc = has.Bind(1, static_cast<int64_t>(account)).Bind(2, year).Step();
  return *rc == SQLITE_ROW;
}

// Writes the member's row, then its records, and stops at the first failure. Rows written before
// that are not taken back here, so it must run inside the caller's transaction.
bool StoreMember(Database& db, long account, int year, CFamMemAllData& member) {
  if (!Statement(db.Statements(), kxwflat::kMemberStore)
           .Bind(1, static_cast<int64_t>(account))
           .Bind(2, year)
           .Bind(3, member.MemberId())
           .Bind(4, member.Identifier())
           .Bind(5, member.GetPermRec()->Bytes())
           .Run()) {
    return false;
  }
  for (int recordNo : kStoredRecords) {
    if (!Statement(db.Statements(), kxwflat::kRecordStore)
             .Bind(1, static_cast<int64_t>(account))
             .Bind(2, year)
             .Bind(3, member.MemberId())
             .Bind(4, recordNo)
             .Bind(5, member.GetRec(recordNo, 0, false)->Bytes())
             .Run()) {
      return false;
    }
  }
  return true;
}

}  // namespace

// A failed allocation leaves members_ null instead of throwing, so every method that uses the list
// must check it or be reached through one that did.
CFam::CFam() : members_(new (std::nothrow) Members) {}

CFam::~CFam() { delete members_; }

// The file keeps ownership. The pointer dies when a load replaces the list or a member with the
// same id is added.
CFamMemAllData* CFam::GetMemberById(long id) {
  if (members_ == nullptr) return nullptr;
  for (auto& m : members_->list) {
    if (m->MemberId() == id) return m.get();
  }
  return nullptr;
}

// The manager is read from the global once, here; changing the global later does not move an
// existing file to another manager.
CFamFile::CFamFile(long account, int year, int, bool)
    : account_(account), year_(year), mgr_(g_pCFamFileMgr) {}

CFamFile::~CFamFile() = default;

// The return value says whether the client's rows settle the question, and found says how. With a
// fresh account 8 that committed only 2024, loading 2025 returns true with found false, and the
// database is not asked. False sends the caller on to the database.
bool CFamFile::LoadFromClientRows(Database& db, bool* found) {
  *found = false;
  if (!db.InBatch()) return false;
  const kxwflat::ClientRows& rows = db.Rows();
  for (const kxwflat::ClientRows::Family& family : rows.families) {
    if (family.account != account_ || family.year != year_) continue;
    // Built aside and swapped in when complete, so an exception halfway leaves the file's present
    // members untouched.
    Members loaded;
    for (const kxwflat::ClientRows::Member& kept : family.members) {
      auto member = std::make_unique<CFamMemAllData>(this, 1);
      member->Restore(kept.memberId, kept.identifier);
      member->perm_.SetBytes(kept.perm);
      member->rec22_.SetBytes(kept.rec22);
      member->rec23_.SetBytes(kept.rec23);
      loaded.list.push_back(std::move(member));
    }
    members_->list.swap(loaded.list);
    *found = true;
    return true;
  }
  // A fresh account has no family file but those its client committed.
  return std::find(rows.freshAccounts.begin(), rows.freshAccounts.end(), account_) !=
         rows.freshAccounts.end();
}

// Fills loaded in two passes, members first, because each record row needs its member to attach
// to. On an error the list may be half filled and the caller must discard it.
int CFamFile::ReadMembers(Database& db, Members* loaded) {
  int rc;
  if (!FamilyExists(db, account_, year_, &rc)) {
    return rc == SQLITE_DONE ? KXWFLAT_ERR_NOT_FOUND : KXWFLAT_ERR_DATABASE;
  }
  Statement members(db.Statements(), kxwflat::kMemberList);
  members.Bind(1, static_cast<int64_t>(account_)).Bind(2, year_);
  while ((rc = members.Step()) == SQLITE_ROW) {
    auto member = std::make_unique<CFamMemAllData>(this, 1);
    member->Restore(static_cast<int32_t>(members.Int(0)), static_cast<int32_t>(members.Int(1)));
    member->perm_.SetBytes(members.BlobBytes(2));
    loaded->list.push_back(std::move(member));
  }
  if (rc != SQLITE_DONE) return KXWFLAT_ERR_DATABASE;
  Statement records(db.Statements(), kxwflat::kRecordList);
  records.Bind(1, static_cast<int64_t>(account_)).Bind(2, year_);
  while ((rc = records.Step()) == SQLITE_ROW) {
    auto owner = std::find_if(loaded->list.begin(), loaded->list.end(), [&](const auto& m) {
      return m->MemberId() == records.Int(0);
    });
    // A row without a loaded member, or with a record number the member does not have, is skipped
    // and does not fail the load.
    CMemRec* rec = owner != loaded->list.end()
                       ? (*owner)->GetRec(static_cast<int>(records.Int(1)), 0, false)
                       : nullptr;
    if (rec != nullptr) rec->SetBytes(records.BlobBytes(2));
  }
  if (rc != SQLITE_DONE) return KXWFLAT_ERR_DATABASE;
  return KXWFLAT_OK;
}

// Asks the client's rows before the database, since inside a batch Commit writes only to those
// rows and the connection would not show them. No exception leaves this method.
bool CFamFile::LoadMembers(int* error) {
  Database* db = DatabaseOf(mgr_);
  if (db == nullptr || members_ == nullptr) return SetError(error, KXWFLAT_ERR_NO_DATABASE), false;
  try {
    bool found = false;
    if (LoadFromClientRows(*db, &found)) {
      if (found) modified_ = false;
      SetError(error, found ? KXWFLAT_OK : KXWFLAT_ERR_NOT_FOUND);
      return found;
    }
    // A dry run's database holds no family file.
    if (db->DryRun()) return SetError(error, KXWFLAT_ERR_NOT_FOUND), false;
    Members loaded;
    int result = KXWFLAT_OK;
    // The result comes out through the captured variable, and the swap below happens only on
    // KXWFLAT_OK, so a failed read keeps the old members.
    db->OnConnection([&] { result = ReadMembers(*db, &loaded); });
    if (result != KXWFLAT_OK) return SetError(error, result), false;
    members_->list.swap(loaded.list);
    modified_ = false;
    SetError(error, KXWFLAT_OK);
    return true;
  } catch (...) {
    return SetError(error, KXWFLAT_ERR_DATABASE), false;
  }
}

bool CFamFile::InitializeFromFile(bool) {
  int error = 0;
  return LoadMembers(&error);
}

// The new account and year stay set even when the load fails, and so do the members held before; a
// later Commit writes under the new key.
bool CFamFile::Load(long account, int year, bool, int* error) {
  account_ = account;
  year_ = year;
  return LoadMembers(error);
}

// Ownership passes on entry: the member is freed even if it cannot be kept, so the caller must not
// delete it.
void CFamFile::AddMemberAndTakeOwnership(CFamMemAllData* member) {
  if (member == nullptr) return;
  std::unique_ptr<CFamMemAllData> owned(member);
  if (members_ == nullptr) return;
  try {
    // A member with the same id is replaced: one file holds each member id once.
    auto& list = members_->list;
    auto same = std::find_if(list.begin(), list.end(), [&](const auto& m) {
      return m->MemberId() == member->MemberId();
    });
    if (same != list.end()) {
      *same = std::move(owned);
    } else {
      list.push_back(std::move(owned));
    }
    modified_ = true;
  } catch (...) {
    // No memory to keep the member: it is dropped (and freed) rather than leaked.
  }
}

// Takes one of three routes: the client's rows inside a batch, nowhere in a dry run outside one,
// otherwise a transaction of its own.
bool CFamFile::Commit(int* error) {
  Database* db = DatabaseOf(mgr_);
  if (db == nullptr || members_ == nullptr) return SetError(error, KXWFLAT_ERR_NO_DATABASE), false;
  // A family file comes into existence only with a member in it.
  if (members_->list.empty()) return SetError(error, KXWFLAT_OK), true;
  // Must come before the dry run check: a dry run in a batch still has to keep rows for the
  // client's own reads.
  if (db->InBatch()) return KeepInClientRows(*db, error);
  if (db->DryRun()) {  // kept nowhere
    modified_ = false;
    return SetError(error, KXWFLAT_OK), true;
  }
  Transaction txn(*db);
  // The family row is tried only if the transaction started. From here one false in stored skips
  // the remaining writes and the commit.
  bool stored = txn.Started() && Statement(db->Statements(), kxwflat::kFamilyStore)
                                     .Bind(1, static_cast<int64_t>(account_))
                                     .Bind(2, year_)
                                     .Run();
  for (auto& m : members_->list) {
    if (!stored) break;
    stored = StoreMember(*db, account_, year_, *m);
  }
  stored = stored && txn.Commit();
  if (stored) modified_ = false;
  if (!stored) {
    std::fprintf(stderr,
                 "kxwflat: cannot store the family file of account %ld, year %d: %s\n",
                 account_,
                 year_,
                 db->StoreFailed());
  }
  SetError(error, stored ? KXWFLAT_OK : KXWFLAT_ERR_DATABASE);
  return stored;
}

// Success means the rows are held in memory for the current client, not that they are in the
// database, though modified_ is cleared all the same.
bool CFamFile::KeepInClientRows(Database& db, int* error) {
  if (!db.OpenClient()) {
    std::fprintf(stderr,
                 "kxwflat: cannot store the family file of account %ld, year %d: %s\n",
                 account_,
                 year_,
                 db.StoreFailed());
    return SetError(error, KXWFLAT_ERR_DATABASE), false;
  }
  try {
    kxwflat::ClientRows::Family family;
    family.account = account_;
    family.year = year_;
    for (auto& m : members_->list) {
      // The values are matched to the row's fields by position, so their order must follow the
      // declaration of ClientRows::Member.
      family.members.push_back(
          {m->MemberId(), m->Identifier(), m->perm_.bytes_, m->rec22_.bytes_, m->rec23_.bytes_});
    }
    auto& families = db.Rows().families;
    // One entry per account and year: committing 2024 twice leaves one family with the later
    // members, which is why the loader can stop at its first match.
    auto same = std::find_if(families.begin(), families.end(), [&](const auto& f) {
      return f.account == account_ && f.year == year_;
    });
    if (same != families.end()) {
      *same = std::move(family);
    } else {
      families.push_back(std::move(family));
    }
  } catch (...) {
    return SetError(error, KXWFLAT_ERR_DATABASE), false;
  }
  modified_ = false;
  return SetError(error, KXWFLAT_OK), true;
}

void CFamFile::SetModified(int modified) { modified_ = modified != 0; }

// Does nothing for a file the caller owns. A managed file is deleted, so its pointer and those of
// its members are dead afterwards.
void CFamFile::ReleaseFile() {
  if (!managed_ || mgr_ == nullptr || mgr_->managed_ == nullptr) return;
  // Leaves the set before the delete, or the manager's destructor would delete it again.
  mgr_->managed_->files.erase(this);
  delete this;
}

CFamFileMgr_DB::CFamFileMgr_DB(CKxDb* db) : db_(db), managed_(new (std::nothrow) Managed) {}

// Deletes directly, because ReleaseFile would erase from the set during this loop. Files from
// OpenFamFile are not in it and keep a plain pointer to the manager, so they must not load or
// commit after this.
CFamFileMgr_DB::~CFamFileMgr_DB() {
  if (managed_ == nullptr) return;
  for (CFamFile* file : managed_->files) delete file;
  delete managed_;
}

// The caller owns the result, which is not loaded yet; null means no memory.
CFamFile* CFamFileMgr_DB::OpenFamFile(long account, int year, int) {
  auto* file = new (std::nothrow) CFamFile(account, year, 1, false);
  if (file != nullptr) file->mgr_ = this;
  return file;
}

// Each call loads a new object, so two calls for the same family give independent copies and the
// last Commit wins.
CFamFile* CFamFileMgr_DB::GetFamFile(long account, int year, int, int, int, int* error) {
  if (managed_ == nullptr) return SetError(error, KXWFLAT_ERR_NO_DATABASE), nullptr;
  std::unique_ptr<CFamFile> file(new (std::nothrow) CFamFile(account, year, 1, false));
  if (!file) return SetError(error, KXWFLAT_ERR_DATABASE), nullptr;
  file->mgr_ = this;
  if (!file->LoadMembers(error)) return nullptr;
  try {
    // The unique_ptr still owns the file here, so a throwing insert frees it. Only once the set
    // holds it is it marked managed and released.
    managed_->files.insert(file.get());
  } catch (...) {
    return SetError(error, KXWFLAT_ERR_DATABASE), nullptr;
  }
  file->managed_ = true;
  return file.release();
}
