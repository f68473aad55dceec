#include "hostcalls/HostCalls.h"

#include <cstddef>
#include <cstring>
#include <new>

#include <kxwflat/kxwflat.h>
#include <kxwkw/SysFileIn.h>

namespace {

static_assert(sizeof(KxDbRec_t) == HOST_DIR_REC_SIZE, "the client directory record has 90 bytes");

// The words the conversion reads directly from the host's objects, at their byte offsets
// in the host's layout: a member's identifier and a permanent record's stored length.
constexpr int kMemberIdentifierOffset = 12;
constexpr int kRecordLengthOffset = 28;

#if defined(KX_HOST_CRT_HEAP)
// Compiled for the host's ABI, the objects the host may free come from the heap of the
// host's C runtime DLL, whose new and delete are its malloc and free: the import library
// binds these two names to them.
extern "C" __declspec(dllimport) void* __cdecl HostCrtMalloc(size_t size);
extern "C" __declspec(dllimport) void __cdecl HostCrtFree(void* block);
void* Allocate(size_t size) { return HostCrtMalloc(size); }
void Free(void* block) { HostCrtFree(block); }
#else
void* Allocate(size_t size) { return ::operator new(size, std::nothrow); }
void Free(void* block) { ::operator delete(block); }
#endif

// A host object made in memory of the host's heap; null when there is none.
template <class T, class... Args>
T* Make(Args... args) {
  void* block = Allocate(sizeof(T));
  return block != nullptr ? new (block) T(args...) : nullptr;
}

// The opaque types are the host's classes.
SysFileIn* Of(HostSysFile* p) { return reinterpret_cast<SysFileIn*>(p); }
Accum* Of(HostAccum* p) { return reinterpret_cast<Accum*>(p); }
const Accum* Of(const HostAccum* p) { return reinterpret_cast<const Accum*>(p); }
CKxDb* Of(HostDirectory* p) { return reinterpret_cast<CKxDb*>(p); }
CKxDbRec* Of(HostDirRec* p) { return reinterpret_cast<CKxDbRec*>(p); }
const CKxDbRec* Of(const HostDirRec* p) { return reinterpret_cast<const CKxDbRec*>(p); }
CKXFileDir* Of(HostFileDir* p) { return reinterpret_cast<CKXFileDir*>(p); }
CFamFileMgr_DB* Of(HostFamMgr* p) { return reinterpret_cast<CFamFileMgr_DB*>(p); }
CFamFile* Of(HostFamFile* p) { return reinterpret_cast<CFamFile*>(p); }
CFamMemAllData* Of(HostMember* p) { return reinterpret_cast<CFamMemAllData*>(p); }
CMemRec* Of(HostRec* p) { return reinterpret_cast<CMemRec*>(p); }
CMemRecPerm* Of(HostPermRec* p) { return reinterpret_cast<CMemRecPerm*>(p); }

template <class Host, class T>
Host* Handle(T* object) {
  return reinterpret_cast<Host*>(object);
}

// The 32-bit word at a byte offset of an object.
int32_t WordAt(const void* object, int offset) {
  int32_t word = 0;
  std::memcpy(&word, static_cast<const unsigned char*>(object) + offset, sizeof word);
  return word;
}

}  // namespace

extern "C" {

HostSysFile* HostSysFileNew(void) { return Handle<HostSysFile>(Make<SysFileIn>()); }

void HostSysFileDelete(HostSysFile* file) {
  if (file == nullptr) return;
  Of(file)->~SysFileIn();
  Free(file);
}

int HostSysFileInit(HostSysFile* file, const char* path, const char* name) {
  return Of(file)->Init(path, name, 0, 0, 0);
}

int HostSysFileOpenSection(HostSysFile* file, int section) {
  return Of(file)->OpenSectionRead(section);
}

int HostSysFileRead(HostSysFile* file, void* buffer, uint32_t count) {
  return Of(file)->Read(buffer, count);
}

HostAccum* HostAccumNew(int initialSize, int growthStep) {
  return Handle<HostAccum>(Make<Accum>(initialSize, growthStep));
}

void HostAccumDelete(HostAccum* accum) { delete Of(accum); }

int HostAccumAdd(HostAccum* accum, const void* data, int count) {
  return Of(accum)->AddData(data, count);
}

const unsigned char* HostAccumData(const HostAccum* accum) { return Of(accum)->Data(); }

int HostAccumCount(const HostAccum* accum) { return Of(accum)->Count(); }

HostDirectory* HostDirectoryOf(void) { return Handle<HostDirectory>(g_pCKxDb); }

HostDirRec* HostDirectoryMakeRec(HostDirectory* db, long account, long account2, int kind,
                                 long stamp, int year, const char* text, int* error) {
  return Handle<HostDirRec>(
      Of(db)->orphanMakeNewKxDbRec(account, account2, kind, stamp, year, text, error));
}

void HostDirRecGet(const HostDirRec* rec, unsigned char* out) {
  std::memcpy(out, Of(rec)->GetKxDbRec(), HOST_DIR_REC_SIZE);
}

int HostDirRecSet(HostDirRec* rec, const unsigned char* bytes, int reserved) {
  KxDbRec_t changed;
  std::memcpy(&changed, bytes, HOST_DIR_REC_SIZE);
  return Of(rec)->SetKxDbRec(&changed, reserved);
}

int HostDirectoryCommit(HostDirectory* db, HostDirRec* rec, int* error) {
  return Of(db)->Commit(Of(rec), false, error);
}

HostFileDir* HostFileDirOf(void) { return Handle<HostFileDir>(g_pCKXFileDir); }

int HostNotifyClient(HostFileDir* dir, long previousAccount, int year) {
  return Of(dir)->NotifyClient(previousAccount, year);
}

HostFamMgr* HostFamMgrOf(void) { return Handle<HostFamMgr>(g_pCFamFileMgr); }

HostFamFile* HostOpenFamFile(HostFamMgr* mgr, long account, int year, int mode) {
  return Handle<HostFamFile>(Of(mgr)->OpenFamFile(account, year, mode));
}

HostFamFile* HostGetFamFile(HostFamMgr* mgr, long account, int year, int r1, int r2, int r3,
                            int* error) {
  return Handle<HostFamFile>(Of(mgr)->GetFamFile(account, year, r1, r2, r3, error));
}

HostFamFile* HostFamFileNew(long account, int year, int mode, int reserved) {
  return Handle<HostFamFile>(Make<CFamFile>(account, year, mode, reserved != 0));
}

void HostFamFileDelete(HostFamFile* file) { delete Of(file); }

int HostFamFileInitializeFromFile(HostFamFile* file, int reserved) {
  return Of(file)->InitializeFromFile(reserved != 0);
}

int HostFamFileLoad(HostFamFile* file, long account, int year, int reserved, int* error) {
  return Of(file)->Load(account, year, reserved != 0, error);
}

HostMember* HostFamFileMember(HostFamFile* file, long id) {
  return Handle<HostMember>(Of(file)->GetMemberById(id));
}

void HostFamFileAddMember(HostFamFile* file, HostMember* member) {
  Of(file)->AddMemberAndTakeOwnership(Of(member));
}

int HostFamFileCommit(HostFamFile* file, int* error) { return Of(file)->Commit(error); }

void HostFamFileSetModified(HostFamFile* file, int modified) { Of(file)->SetModified(modified); }

void HostFamFileRelease(HostFamFile* file) { Of(file)->ReleaseFile(); }

HostMember* HostMemberNew(HostFamFile* file, int mode) {
  return Handle<HostMember>(Make<CFamMemAllData>(Of(file), mode));
}

void HostMemberDelete(HostMember* member) { delete Of(member); }

void HostMemberInit(HostMember* member, HostDirRec* rec, int year) {
  Of(member)->Init(Of(rec), year);
}

HostRec* HostMemberRec(HostMember* member, int recordNo, int reserved1, int reserved2) {
  return Handle<HostRec>(Of(member)->GetRec(recordNo, reserved1, reserved2 != 0));
}

HostPermRec* HostMemberPermRec(HostMember* member) {
  return Handle<HostPermRec>(Of(member)->GetPermRec());
}

int32_t HostMemberIdentifier(const HostMember* member) {
  return WordAt(reinterpret_cast<const CFamMemAllData*>(member), kMemberIdentifierOffset);
}

int HostRecRead(HostRec* rec, void* buffer, int capacity, int* length, int mode) {
  return Of(rec)->ReadRec(buffer, capacity, length, mode);
}

int HostRecWrite(HostRec* rec, const void* bytes, int length, int mode) {
  return Of(rec)->WriteRec(bytes, length, mode);
}

int HostPermRecWrite(HostPermRec* rec, const void* bytes, int length, int mode) {
  return Of(rec)->WriteRec(bytes, length, mode);
}

int32_t HostPermRecStoredLength(const HostPermRec* rec) { return WordAt(rec, kRecordLengthOffset); }

}  // extern "C"
