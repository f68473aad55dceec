// The client directory: CKxDb hands out new directory records, refusing an account that
// is already taken (made in this session, or used by any row of the database), stores
// each record in its own transaction or in the current client of a conversion batch,
// and runs the batch. Also the client notification hook.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "Database.h"

using kxwflat::Statement;
using kxwflat::Transaction;

// CKxDb's private state: its connection and the records it handed out.
struct CKxDb::Impl {
  kxwflat::Database db;
  // The records made outside a batch, committed or not, by account.
  std::unordered_map<int64_t, std::unique_ptr<CKxDbRec>> records;
  // The records made for the current client of a batch, released when the client ends,
  // so that a batch of any length keeps only one client's records.
  std::vector<std::unique_ptr<CKxDbRec>> clientRecords;
  // Every account made, as ranges first -> last (a conversion makes them in a row): a
  // made account is never made again.
  std::map<int64_t, int64_t> madeAccounts;
  // orphanMakeNewKxDbRec calls refused with error 5.
  int refusedAccounts = 0;
};

namespace kxwflat {

class DatabaseAccess {
 public:
  static Database* Of(const CKxDb& db) { return db.Ok() ? &db.impl_->db : nullptr; }
};

Database* DatabaseOf(const CKxDb& db) { return DatabaseAccess::Of(db); }

}  // namespace kxwflat

namespace {

namespace DirRec = kxwhost::DirRec;
using kxwhost::GetLE32;
using kxwhost::PutLE32;

bool FitsInt32(long value) { return value >= INT32_MIN && value <= INT32_MAX; }

// True when account lies in one of the ranges.
bool Made(const std::map<int64_t, int64_t>& ranges, int64_t account) {
  auto after = ranges.upper_bound(account);
  return after != ranges.begin() && std::prev(after)->second >= account;
}

// Adds account to the ranges, joining it to a range it touches.
void AddMade(std::map<int64_t, int64_t>* ranges, int64_t account) {
  auto after = ranges->upper_bound(account);
  if (after != ranges->begin() && std::prev(after)->second + 1 >= account) {
    auto range = std::prev(after);
    range->second = std::max(range->second, account);
    if (after != ranges->end() && after->first == range->second + 1) {
      range->second = after->second;
      ranges->erase(after);
    }
    return;
  }
  if (after != ranges->end() && after->first == account + 1) {
    const int64_t last = after->second;
    ranges->erase(after);
    (*ranges)[account] = last;
    return;
  }
  (*ranges)[account] = account;
}

void SetError(int* error, int code) {
  if (error != nullptr) *error = code;
}

}  // namespace

bool CKxDbRec::SetKxDbRec(const KxDbRec_t* rec, int) {
  if (rec == nullptr) return false;
  rec_ = *rec;
  return true;
}

int32_t CKxDbRec::Account() const { return GetLE32(rec_.bytes, DirRec::kAccount); }

CKxDb::CKxDb(const char* path) : CKxDb(path, KxDbMode::ReadWrite) {}

CKxDb::CKxDb(const char* path, KxDbMode mode) : impl_(new (std::nothrow) Impl) {
  if (impl_ != nullptr) impl_->db.Open(path, mode);
}

CKxDb::~CKxDb() { delete impl_; }

bool CKxDb::Ok() const { return impl_ != nullptr && impl_->db.Ok(); }

const char* CKxDb::ErrorText() const {
  if (impl_ == nullptr) return "out of memory";
  return impl_->db.ErrorText().c_str();
}

CKxDbRec* CKxDb::orphanMakeNewKxDbRec(long account, long account2, int kind, long stamp, int year,
                                      const char*, int* error) {
  if (!Ok()) return SetError(error, KXWFLAT_ERR_NO_DATABASE), nullptr;
  if (!FitsInt32(account) || !FitsInt32(account2) || !FitsInt32(stamp)) {
    return SetError(error, KXWFLAT_ERR_BAD_ARGUMENT), nullptr;
  }
  auto refuse = [&] {
    ++impl_->refusedAccounts;
    SetError(error, KXWFLAT_ERR_ACCOUNT_EXISTS);
    return nullptr;
  };
  if (Made(impl_->madeAccounts, account)) return refuse();
  // Any row that carries the account refuses it: a family file or record left without
  // its directory record must not end up with a second client. A dry run has no rows.
  if (!impl_->db.DryRun()) {
    bool isUsed = false;
    if (!impl_->db.AccountUsed(account, &isUsed))
      return SetError(error, KXWFLAT_ERR_DATABASE), nullptr;
    if (isUsed) return refuse();
  }
  try {
    std::unique_ptr<CKxDbRec> rec(new CKxDbRec);
    rec->key_ = account;
    unsigned char* b = rec->rec_.bytes;
    PutLE32(b, DirRec::kAccount, static_cast<int32_t>(account));
    PutLE32(b, DirRec::kAccount2, static_cast<int32_t>(account2));
    PutLE32(b, DirRec::kKind, kind);
    PutLE32(b, DirRec::kYear, year);
    PutLE32(b, DirRec::kStamp, static_cast<int32_t>(stamp));
    CKxDbRec* made = rec.get();
    if (impl_->db.InBatch()) {
      impl_->clientRecords.push_back(std::move(rec));
      impl_->db.Rows().freshAccounts.push_back(account);
    } else {
      impl_->records.emplace(account, std::move(rec));
    }
    AddMade(&impl_->madeAccounts, account);
    SetError(error, KXWFLAT_OK);
    return made;
  } catch (...) {
    return SetError(error, KXWFLAT_ERR_DATABASE), nullptr;
  }
}

bool CKxDb::Commit(CKxDbRec* rec, bool, int* error) {
  if (!Ok()) return SetError(error, KXWFLAT_ERR_NO_DATABASE), false;
  auto found = rec != nullptr ? impl_->records.find(rec->key_) : impl_->records.end();
  const bool ofClient = std::any_of(impl_->clientRecords.begin(),
                                    impl_->clientRecords.end(),
                                    [&](const auto& made) { return made.get() == rec; });
  if (!ofClient && (found == impl_->records.end() || found->second.get() != rec)) {
    return SetError(error, KXWFLAT_ERR_BAD_ARGUMENT), false;
  }
  if (impl_->db.InBatch()) {
    // Kept with the client's rows, written when the client ends.
    if (!impl_->db.OpenClient()) {
      std::fprintf(stderr,
                   "kxwflat: cannot store client %lld in the client directory: %s\n",
                   static_cast<long long>(rec->key_),
                   impl_->db.StoreFailed());
      return SetError(error, KXWFLAT_ERR_DATABASE), false;
    }
    auto& directory = impl_->db.Rows().directory;
    auto same = std::find_if(directory.begin(), directory.end(), [&](const auto& row) {
      return row.first == rec->key_;
    });
    if (same != directory.end()) {
      same->second = rec->rec_;
    } else {
      directory.emplace_back(rec->key_, rec->rec_);
    }
    return SetError(error, KXWFLAT_OK), true;
  }
  if (impl_->db.DryRun()) return SetError(error, KXWFLAT_OK), true;  // kept nowhere
  Transaction txn(impl_->db);
  bool stored = txn.Started() &&
                Statement(impl_->db.Statements(), kxwflat::kDirectoryStore)
                    .Bind(1, rec->key_)
                    .Bind(2, rec->rec_.bytes, KXDBREC_SIZE)
                    .Run() &&
                txn.Commit();
  SetError(error, stored ? KXWFLAT_OK : KXWFLAT_ERR_DATABASE);
  if (!stored) {
    std::fprintf(stderr,
                 "kxwflat: cannot store client %lld in the client directory: %s\n",
                 static_cast<long long>(rec->key_),
                 impl_->db.StoreFailed());
  }
  return stored;
}

void CKxDb::SetBusyTimeout(int milliseconds) {
  if (Ok()) impl_->db.OnConnection([&] { impl_->db.SetBusyTimeout(milliseconds); });
}

int CKxDb::StoreFailures() const { return Ok() ? impl_->db.StoreFailures() : 0; }

bool CKxDb::ListClients(std::vector<KxDbRec_t>* records) const {
  if (!Ok() || records == nullptr) return false;
  records->clear();
  if (impl_->db.DryRun()) return true;
  int rc = SQLITE_ERROR;
  impl_->db.OnConnection([&] {
    Statement list(impl_->db.Statements(), kxwflat::kDirectoryList);
    while ((rc = list.Step()) == SQLITE_ROW) {
      KxDbRec_t rec{};
      std::vector<unsigned char> bytes = list.BlobBytes(0);
      std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), KXDBREC_SIZE), rec.bytes);
      records->push_back(rec);
    }
  });
  return rc == SQLITE_DONE;
}

long CKxDb::HighestAccount() const {
  if (!Ok()) return -1;
  if (impl_->db.DryRun()) return 0;
  long highest = -1;
  impl_->db.OnConnection([&] {
    Statement max(impl_->db.Statements(), kxwflat::kHighestAccount);
    if (max.Step() == SQLITE_ROW) highest = static_cast<long>(max.Int(0));
  });
  return highest;
}

int CKxDb::RefusedAccounts() const { return impl_ != nullptr ? impl_->refusedAccounts : 0; }

bool CKxDb::BeginBatch() {
  if (!Ok()) return false;
  return impl_->db.DryRun() ? impl_->db.BeginDryBatch() : impl_->db.BeginBatch();
}
bool CKxDb::EndClient(bool stored) {
  if (!Ok()) return false;
  impl_->clientRecords.clear();
  return impl_->db.DryRun() ? impl_->db.EndDryClient(stored) : impl_->db.EndClient(stored);
}
bool CKxDb::CommitBatch(bool force) {
  if (!Ok()) return false;
  if (impl_->db.ClientOpen()) impl_->clientRecords.clear();  // the open client is rolled back
  return impl_->db.DryRun() ? impl_->db.CommitDryBatch() : impl_->db.CommitBatch(force);
}
bool CKxDb::EndBatch() {
  if (!Ok()) return false;
  impl_->clientRecords.clear();
  return impl_->db.DryRun() ? impl_->db.EndDryBatch() : impl_->db.EndBatch();
}
bool CKxDb::StartWriterThread() { return Ok() && impl_->db.StartWriter(); }
bool CKxDb::TakeFailedClient(long* number, std::string* why) {
  return Ok() && number != nullptr && why != nullptr && impl_->db.TakeFailedClient(number, why);
}
bool CKxDb::InBatch() const { return Ok() && impl_->db.InBatch(); }
bool CKxDb::ConversionInProgress() const { return Ok() && impl_->db.ConversionInProgress(); }
int CKxDb::PendingClients() const { return Ok() ? impl_->db.PendingClients() : 0; }
long CKxDb::DurableClients() const { return Ok() ? impl_->db.DurableClients() : 0; }
int CKxDb::BatchLosses() const { return Ok() ? impl_->db.BatchLosses() : 0; }
bool CKxDb::FileReplaced() const { return Ok() && impl_->db.FileReplaced(); }

bool CKxDb::FamilyYears(long account, std::vector<int>* years) const {
  if (!Ok() || years == nullptr) return false;
  years->clear();
  if (impl_->db.DryRun()) return true;
  int rc = SQLITE_ERROR;
  impl_->db.OnConnection([&] {
    Statement list(impl_->db.Statements(), kxwflat::kFamilyYears);
    list.Bind(1, static_cast<int64_t>(account));
    while ((rc = list.Step()) == SQLITE_ROW) years->push_back(static_cast<int>(list.Int(0)));
  });
  return rc == SQLITE_DONE;
}

bool CKxDb::FileChanged() const { return Ok() && impl_->db.FileChanged(); }

CKXFileDir::~CKXFileDir() = default;

int CKXFileDir::NotifyClient(long, int) { return 0; }
