// kxwflat without storage, for builds that have no SQLite (the Windows cross build). It
// carries every class of the header so that the conversion library links against it,
// and the tests that need no database run with it; the host brings its own kxwflat.dll.
// Opening a client directory fails, so nothing is ever stored: every store reports
// KXWFLAT_ERR_NO_DATABASE. Accum and the members' records are the real ones.
#include <new>

#include "kxwflat/kxwflat.h"

namespace {

constexpr const char* kNoStorageText =
    "this kxwflat has no storage: the host's own kxwflat.dll keeps the clients";

template <class Result>
Result NoDatabase(int* error, Result result) {
  if (error != nullptr) *error = KXWFLAT_ERR_NO_DATABASE;
  return result;
}

}  // namespace

bool CKxDbRec::SetKxDbRec(const KxDbRec_t* rec, int) {
  if (rec == nullptr) return false;
  rec_ = *rec;
  return true;
}

int32_t CKxDbRec::Account() const { return static_cast<int32_t>(key_); }

CKxDb::CKxDb(const char*) : impl_(nullptr) {}
CKxDb::CKxDb(const char*, KxDbMode) : impl_(nullptr) {}
CKxDb::~CKxDb() = default;
bool CKxDb::Ok() const { return false; }
const char* CKxDb::ErrorText() const { return kNoStorageText; }

CKxDbRec* CKxDb::orphanMakeNewKxDbRec(long, long, int, long, int, const char*, int* error) {
  return NoDatabase<CKxDbRec*>(error, nullptr);
}

bool CKxDb::Commit(CKxDbRec*, bool, int* error) { return NoDatabase(error, false); }
bool CKxDb::BeginBatch() { return false; }
bool CKxDb::EndClient(bool) { return false; }
bool CKxDb::CommitBatch(bool) { return false; }
bool CKxDb::EndBatch() { return false; }
bool CKxDb::StartWriterThread() { return false; }
bool CKxDb::TakeFailedClient(long*, std::string*) { return false; }
bool CKxDb::InBatch() const { return false; }
bool CKxDb::ConversionInProgress() const { return false; }
int CKxDb::PendingClients() const { return 0; }
long CKxDb::DurableClients() const { return 0; }
int CKxDb::BatchLosses() const { return 0; }
bool CKxDb::FileReplaced() const { return false; }
bool CKxDb::ListClients(std::vector<KxDbRec_t>*) const { return false; }
void CKxDb::SetBusyTimeout(int) {}
int CKxDb::StoreFailures() const { return 0; }
long CKxDb::HighestAccount() const { return -1; }
int CKxDb::RefusedAccounts() const { return 0; }
bool CKxDb::FamilyYears(long, std::vector<int>*) const { return false; }
bool CKxDb::FileChanged() const { return false; }

CKXFileDir::~CKXFileDir() = default;
int CKXFileDir::NotifyClient(long, int) { return 0; }

struct CFam::Members {};

CFam::CFam() : members_(nullptr) {}
CFam::~CFam() = default;
CFamMemAllData* CFam::GetMemberById(long) { return nullptr; }

CFamFile::CFamFile(long account, int year, int, bool)
    : account_(account), year_(year), mgr_(g_pCFamFileMgr) {}
CFamFile::~CFamFile() = default;
bool CFamFile::LoadMembers(int* error) { return NoDatabase(error, false); }
bool CFamFile::InitializeFromFile(bool) { return false; }

bool CFamFile::Load(long account, int year, bool, int* error) {
  account_ = account;
  year_ = year;
  return LoadMembers(error);
}

// The file takes the member only to free it: there is nowhere to keep it.
void CFamFile::AddMemberAndTakeOwnership(CFamMemAllData* member) { delete member; }
bool CFamFile::Commit(int* error) { return NoDatabase(error, false); }
void CFamFile::SetModified(int modified) { modified_ = modified != 0; }
void CFamFile::ReleaseFile() {}

struct CFamFileMgr_DB::Managed {};

CFamFileMgr_DB::CFamFileMgr_DB(CKxDb* db) : db_(db), managed_(nullptr) {}
CFamFileMgr_DB::~CFamFileMgr_DB() = default;

CFamFile* CFamFileMgr_DB::OpenFamFile(long account, int year, int) {
  auto* file = new (std::nothrow) CFamFile(account, year, 1, false);
  if (file != nullptr) file->mgr_ = this;
  return file;
}

CFamFile* CFamFileMgr_DB::GetFamFile(long, int, int, int, int, int* error) {
  return NoDatabase<CFamFile*>(error, nullptr);
}
