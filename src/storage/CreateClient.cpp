// Step 1 of storing a client: the fixed record and client image, the account number and
// stamp, the client directory record and the permanent records of years n and n + 1.
// The fixed record and the image come prepared (storage/PreparedClient.h).
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/Diagnostics.h"
#include "hostcalls/HostCalls.h"
#include "kxwhost/Formats.h"
#include "model/FixedRecord.h"
#include "storage/AccountTable.h"
#include "storage/ClientImage.h"
#include "storage/HostArgs.h"
#include "storage/PreparedClient.h"
#include "storage/StoreClient.h"

namespace kx {

namespace {

constexpr int kClientKind = 1;
constexpr int kDirectoryReserved = -1;

namespace DirRec = kxwhost::DirRec;
namespace FixedRec = kxwhost::FixedRec;
using kxwhost::GetLE16;
using kxwhost::GetLE32;
using kxwhost::PutLE16;
using kxwhost::PutLE32;

using DirRecBytes = std::array<unsigned char, HOST_DIR_REC_SIZE>;

// The directory record as step 1 stores it: a copy of the library's record with the
// client's numbers, name, month-day word, tag and kind.
DirRecBytes ChangedDirectoryRecord(const HostDirRec* rec, const unsigned char* fixed,
                                   int32_t account, int32_t stamp) {
  DirRecBytes copy{};
  HostDirRecGet(rec, copy.data());
  unsigned char* bytes = copy.data();
  PutLE32(bytes, DirRec::kAccount, account);
  PutLE32(bytes, DirRec::kAccount2, account);
  const unsigned char* name = fixed + FixedRec::kName;
  const size_t nameLength = strnlen(reinterpret_cast<const char*>(name), DirRec::kNameWidth);
  std::memset(bytes + DirRec::kName, 0, DirRec::kNameWidth);
  std::memcpy(bytes + DirRec::kName, name, nameLength);
  PutLE32(bytes, DirRec::kMonthDay, GetLE32(fixed, FixedRec::kMonthDay));
  PutLE32(bytes, DirRec::kStamp, stamp);
  PutLE16(bytes, DirRec::kTag, GetLE16(fixed, FixedRec::kTag));
  const uint16_t flags = GetLE16(bytes, DirRec::kFlags);
  PutLE16(bytes,
          DirRec::kFlags,
          static_cast<uint16_t>((flags & ~DirRec::kKindField) | DirRec::kKindOne));
  return copy;
}

// Writes the fixed record and image as the member's permanent record in the family file
// of the pass's year, adding the member when the file does not exist yet. In the pass
// for n + 1 a permanent record that holds more than the fixed record is left alone.
// False when the record or the file could not be stored.
bool WritePermanentRecord(HostDirRec* rec, int32_t account, int yearN, YearPass pass,
                          const unsigned char* record, int length) {
  const int y = PassYear(yearN, pass);
  std::unique_ptr<HostFamFile, HostDelete> file(
      HostOpenFamFile(HostFamMgrOf(), account, y, kFamFileMode));
  if (!file) return false;
  int error = 0;
  if (HostFamFileLoad(file.get(), account, y, 1, &error)) {
    HostMember* member = HostFamFileMember(file.get(), account);
    HostPermRec* perm = member ? HostMemberPermRec(member) : nullptr;
    if (perm && (pass == YearPass::YearN || HostPermRecStoredLength(perm) <= FixedRec::kSize) &&
        !HostPermRecWrite(perm, record, length, kRecordMode))
      return false;
  } else if (error != HOST_ERR_NOT_FOUND) {
    return false;  // the file could not be read: it is not written over blindly
  } else {
    std::unique_ptr<HostMember, HostDelete> member(HostMemberNew(file.get(), kFamFileMode));
    if (!member) return false;
    HostMemberInit(member.get(), rec, yearN);
    HostPermRec* perm = HostMemberPermRec(member.get());
    if (!perm || !HostPermRecWrite(perm, record, length, kRecordMode)) return false;
    HostFamFileAddMember(file.get(), member.release());
  }
  return HostFamFileCommit(file.get(), &error) != 0;
}

// Hands out the client's numbers: the account number an earlier conversion gave its
// source account goes to the host's notification, then the next account number and the
// current stamp are taken and recorded with the source account. The host's file
// directory is the only reader of those earlier numbers: without one (a host that takes
// no notification, such as a dry run) the table is neither read nor added to, so that it
// takes no space however many clients the run converts.
StoredClient NumberClient(AccountTable& accounts, int year, const char* source) {
  HostFileDir* dir = HostFileDirOf();
  if (dir != nullptr) {
    int32_t previous = 0;
    int32_t previousStamp = 0;
    accounts.Lookup(source, &previous, &previousStamp);
    HostNotifyClient(dir, previous, year);
  }

  StoredClient numbers;
  numbers.family = numbers.member = accounts.NextAccountNumber();
  numbers.stamp = accounts.CurrentStamp();
  if (dir != nullptr) accounts.Append(source, numbers.family, numbers.stamp);
  return numbers;
}

// Completes the fixed record and copies the image behind it. False (message printed)
// when the image does not fit the client record: it is refused, never cut.
bool PlaceImage(unsigned char* record, const StoredClient& numbers, int32_t storedAt,
                const ClientImage& image) {
  FixedRecord(record).SetStored(numbers.family, numbers.stamp, storedAt);
  if (image.Length() > kMaxImageSize) {
    Diagnostic("Client image too large (%d bytes), client not stored\n", image.Length());
    return false;
  }
  if (image.Length() > 0)
    std::memcpy(record + FixedRec::kSize, image.bytes.data(), image.bytes.size());
  return true;
}

// Makes the client directory record, changes it as the fixed record says and commits it.
// Null when the directory refuses the account or the record could not be stored: no
// family file is then written for the client.
HostDirRec* StoreDirectoryRecord(const unsigned char* record, const StoredClient& numbers,
                                 int year) {
  HostDirectory* db = HostDirectoryOf();
  if (!db) return nullptr;
  const int32_t account = numbers.family;
  int error = 0;
  HostDirRec* rec =
      HostDirectoryMakeRec(db, account, account, kClientKind, numbers.stamp, year, "", &error);
  if (!rec || error == HOST_ERR_ACCOUNT_EXISTS) return nullptr;
  const DirRecBytes changed = ChangedDirectoryRecord(rec, record, account, numbers.stamp);
  if (!HostDirRecSet(rec, changed.data(), kDirectoryReserved) ||
      !HostDirectoryCommit(db, rec, &error))
    return nullptr;
  return rec;
}

bool CreateClientSteps(AccountTable& accounts, const PreparedClient& client, StoredClient* out) {
  if (!accounts.InitFixedRec() || !client.mapped) return false;
  const int year = client.year;
  const ClientImage& image = client.image;
  const StoredClient numbers = NumberClient(accounts, year, client.source);
  unsigned char* record = accounts.ClientRecord();
  std::memcpy(record, client.fixed.data(), client.fixed.size());
  if (!PlaceImage(record, numbers, accounts.Now(), image)) return false;
  HostDirRec* rec = StoreDirectoryRecord(record, numbers, year);
  if (!rec || !HostFamMgrOf()) return false;
  const int length = FixedRec::kSize + image.Length();
  for (const YearPass pass : kYearPasses)
    if (!WritePermanentRecord(rec, numbers.family, year, pass, record, length)) return false;
  *out = numbers;
  return true;
}

}  // namespace

bool CreateClient(AccountTable& accounts, const PreparedClient& client, StoredClient* out) {
  try {
    return out && CreateClientSteps(accounts, client, out);
  } catch (...) {
    return false;
  }
}

}  // namespace kx
