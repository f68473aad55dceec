// The host's vtable slots and the words the conversion reads at fixed offsets, as the
// host headers lay them out and the host calls use them: every operation is called
// through its slot number and every word read at its byte offset. Built for the host's
// ABI (on Windows the Microsoft one) this proves what a host's DLLs must match; built
// natively it runs the same checks on the native vtables. A plain program, since the
// host-ABI build has no test framework.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include <kxwflat/kxwflat.h>

#include "hostcalls/HostCalls.h"

namespace {

int g_checks = 0;
int g_failures = 0;

void Check(bool ok, const char* what) {
  ++g_checks;
  if (!ok) {
    ++g_failures;
    std::printf("FAILED: %s\n", what);
  }
}

// The host numbers a class's slots from 1 with the destructor first. Microsoft's vtable
// gives the destructor one entry (the deleting destructor), the Itanium one two.
#if defined(_MSC_VER)
constexpr int kDestructorEntries = 1;
#else
constexpr int kDestructorEntries = 2;
#endif

// The function in a slot of an object's vtable, as a pointer to a member function of
// type Method, so that it is called as members are (thiscall on 32-bit Windows). Such a
// pointer to a function that is not virtual is its address, and in the Itanium ABI an
// adjustment of this besides (0 here).
template <class Method>
Method Slot(const void* object, int slot) {
  void* const* vtable = nullptr;
  std::memcpy(&vtable, object, sizeof vtable);
  void* entry = vtable[slot - 1 + (kDestructorEntries - 1)];
  Method method = nullptr;
#if defined(_MSC_VER)
  static_assert(sizeof method == sizeof entry);
  std::memcpy(&method, &entry, sizeof entry);
#else
  struct {
    void* address;
    std::ptrdiff_t adjustment;
  } pointer{entry, 0};
  static_assert(sizeof method == sizeof pointer);
  std::memcpy(&method, &pointer, sizeof pointer);
#endif
  return method;
}

int32_t WordAt(const void* object, int offset) {
  int32_t word = 0;
  std::memcpy(&word, static_cast<const unsigned char*>(object) + offset, sizeof word);
  return word;
}

constexpr long kAccount = 4711;
constexpr int kYear = 2024;

class RecordingFileDir : public CKXFileDir {
 public:
  int NotifyClient(long previousAccount, int year) override {
    previous = previousAccount;
    notifiedYear = year;
    return 77;
  }
  long previous = 0;
  int notifiedYear = 0;
};

void NotifyClientIsTheSecondSlot() {
  RecordingFileDir dir;
  using Notify = int (CKXFileDir::*)(long, int);
  const int result = (dir.*Slot<Notify>(&dir, 2))(kAccount, kYear);
  Check(result == 77 && dir.previous == kAccount && dir.notifiedYear == kYear,
        "NotifyClient is slot 2 of CKXFileDir");
  CKXFileDir* saved = g_pCKXFileDir;
  g_pCKXFileDir = &dir;
  Check(HostFileDirOf() != nullptr && HostNotifyClient(HostFileDirOf(), 12, 2025) == 77 &&
            dir.previous == 12 && dir.notifiedYear == 2025,
        "the host call notifies g_pCKXFileDir");
  g_pCKXFileDir = saved;
}

using OpenFamFile = CFamFile* (CFamFileMgr_DB::*)(long, int, int);
using GetFamFile = CFamFile* (CFamFileMgr_DB::*)(long, int, int, int, int, int*);

void FamilyFileCallsAreSlotsEightAndThirteen() {
  CFamFileMgr_DB mgr(nullptr);
  CFamFile* file = (mgr.*Slot<OpenFamFile>(&mgr, 8))(kAccount, kYear, 1);
  Check(file != nullptr && file->Account() == kAccount && file->Year() == kYear,
        "OpenFamFile is slot 8 of CFamFileMgr_DB");
  delete file;
  int error = -1;
  CFamFile* none = (mgr.*Slot<GetFamFile>(&mgr, 13))(kAccount, kYear, 0, 0, 0, &error);
  Check(none == nullptr && error == KXWFLAT_ERR_NO_DATABASE,
        "GetFamFile is slot 13 of CFamFileMgr_DB (no database)");
}

using WriteRec = bool (CMemRec::*)(const void*, int, int);
using ReadRec = bool (CMemRec::*)(void*, int, int*, int);

void RecordCallsAreSlotsTwoAndThreeAndTheLengthIsAtTwentyEight() {
  const unsigned char bytes[] = {1, 2, 3, 4, 5};
  CMemRec rec;
  Check((rec.*Slot<WriteRec>(&rec, 3))(bytes, 5, 1) && rec.StoredLength() == 5,
        "WriteRec is slot 3 of CMemRec");
  unsigned char back[8] = {};
  int length = 0;
  Check((rec.*Slot<ReadRec>(&rec, 2))(back, sizeof back, &length, 1) && length == 5 &&
            std::memcmp(back, bytes, sizeof bytes) == 0,
        "ReadRec is slot 2 of CMemRec");

  CFamMemAllData member(nullptr, 1);
  CMemRecPerm* perm = member.GetPermRec();
  std::vector<unsigned char> record(150, 7);
  Check(WordAt(perm, 28) == 0, "a new permanent record's length word at offset 28 is 0");
  Check((perm->*Slot<WriteRec>(perm, 3))(record.data(), 150, 1),
        "WriteRec is slot 3 of CMemRecPerm");
  Check(WordAt(perm, 28) == 150 && perm->StoredLength() == 150,
        "a permanent record's stored length is the word at offset 28");
  auto* hostPerm = reinterpret_cast<HostPermRec*>(perm);
  Check(HostPermRecStoredLength(hostPerm) == 150, "the host call reads the length at offset 28");
  Check(HostPermRecWrite(hostPerm, record.data(), 20, 1) && HostPermRecStoredLength(hostPerm) == 20,
        "the host call writes through the slot and reads the new length");
}

// With a database: a member made from a directory record carries its identifier at
// offset 12, and GetFamFile through its slot finds the family file committed.
void MemberIdentifierIsAtTwelve(CKxDb& db) {
  CFamFileMgr_DB mgr(&db);
  CFamFileMgr_DB* savedMgr = g_pCFamFileMgr;
  g_pCFamFileMgr = &mgr;
  int error = -1;
  CKxDbRec* rec = db.orphanMakeNewKxDbRec(kAccount, kAccount, 1, 9, kYear, "", &error);
  Check(rec != nullptr && error == KXWFLAT_OK, "the directory makes a record");
  if (rec == nullptr) return;
  CFamFile* file = (mgr.*Slot<OpenFamFile>(&mgr, 8))(kAccount, kYear, 1);
  HostMember* member = HostMemberNew(reinterpret_cast<HostFamFile*>(file), 1);
  Check(member != nullptr && HostMemberIdentifier(member) == 0 && WordAt(member, 12) == 0,
        "a new member's identifier word at offset 12 is 0");
  HostMemberInit(member, reinterpret_cast<HostDirRec*>(rec), kYear);
  const auto* made = reinterpret_cast<CFamMemAllData*>(member);
  Check(WordAt(made, 12) == kAccount && made->Identifier() == kAccount &&
            HostMemberIdentifier(member) == kAccount,
        "the member's identifier is the word at offset 12");
  const unsigned char bytes[] = {9};
  HostPermRecWrite(HostMemberPermRec(member), bytes, 1, 1);
  HostFamFileAddMember(reinterpret_cast<HostFamFile*>(file), member);
  Check(file->Commit(&error), "the family file commits");
  delete file;
  error = -1;
  CFamFile* found = (mgr.*Slot<GetFamFile>(&mgr, 13))(kAccount, kYear, 0, 0, 0, &error);
  Check(found != nullptr && found->Account() == kAccount && found->GetMemberById(kAccount),
        "GetFamFile is slot 13 of CFamFileMgr_DB (the file committed)");
  if (found != nullptr) found->ReleaseFile();
  error = -1;
  Check((mgr.*Slot<GetFamFile>(&mgr, 13))(kAccount + 1, kYear, 0, 0, 0, &error) == nullptr &&
            error == HOST_ERR_NOT_FOUND,
        "GetFamFile of a missing family file gives the not-found code");
  g_pCFamFileMgr = savedMgr;
}

}  // namespace

int main(int, char**) {
  Check(static_cast<int>(HOST_ERR_NOT_FOUND) == KXWFLAT_ERR_NOT_FOUND &&
            static_cast<int>(HOST_ERR_ACCOUNT_EXISTS) == KXWFLAT_ERR_ACCOUNT_EXISTS,
        "the host calls' error codes are kxwflat's");
  NotifyClientIsTheSecondSlot();
  FamilyFileCallsAreSlotsEightAndThirteen();
  RecordCallsAreSlotsTwoAndThreeAndTheLengthIsAtTwentyEight();
  CKxDb db("", KxDbMode::Temporary);
  if (db.Ok()) {
    MemberIdentifierIsAtTwelve(db);
  } else {
    std::printf("no database in this kxwflat: the member checks are left out\n");
  }
  std::printf("host layout: %d passed, %d failed\n", g_checks - g_failures, g_failures);
  return g_failures == 0 ? 0 : 1;
}
