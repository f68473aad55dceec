// Steps 2 and 3 of storing a client: the member records 23 and 22, each a 20-byte record
// prefix followed by the (empty) client image of the steps, built with the client's
// preparation.
#include <algorithm>
#include <memory>
#include <vector>

#include "base/Numbers.h"
#include "hostcalls/HostCalls.h"
#include "kxwhost/Formats.h"
#include "storage/AccountTable.h"
#include "storage/ClientImage.h"
#include "storage/HostArgs.h"
#include "storage/PreparedClient.h"
#include "storage/StoreClient.h"

namespace kx {

namespace {

constexpr int kPrefixKindMemberYears = 1;
constexpr int kPrefixKindHostYear = 2;
constexpr int kImageFlagBit = 28;
constexpr int kReadBufferSize = 32020;

namespace Prefix = kxwhost::RecordPrefix;
using kxwhost::PutLE16;
using kxwhost::PutLE32;
using kxwhost::PutLEU32;

// The record prefix followed by the image.
std::vector<unsigned char> PrefixedImage(const HostMember* member, int32_t stamp, int32_t kind,
                                         const ClientImage& image) {
  std::vector<unsigned char> block(Prefix::kSize + image.bytes.size(), 0);
  uint32_t flags = 0;
  if (image.flag) SetFlag(kImageFlagBit, &flags);
  PutLE32(block.data(), Prefix::kIdentifier, HostMemberIdentifier(member));
  PutLE16(block.data(), Prefix::kTag, kxwhost::kRecordTag);
  PutLE32(block.data(), Prefix::kStamp, stamp);
  PutLE32(block.data(), Prefix::kKind, kind);
  PutLEU32(block.data(), Prefix::kFlags, flags);
  std::copy(image.bytes.begin(), image.bytes.end(), block.begin() + Prefix::kSize);
  return block;
}

// Writes bytes on the member's record recordNo when that record exists. False when the
// record exists and refused the bytes.
bool WriteMemberRecord(HostMember* member, int recordNo, const std::vector<unsigned char>& bytes) {
  HostRec* rec = HostMemberRec(member, recordNo, 0, 0);
  return !rec || HostRecWrite(rec, bytes.data(), static_cast<int>(bytes.size()), kRecordMode);
}

enum class Appended { No, Done, Failed };

// Record 22 of a later year that already holds more than a prefix gets the image
// appended. No when the record is missing or holds 20 bytes or fewer. A record too
// long for the read buffer, or one the image would push past it, is left as it is
// rather than written back cut.
Appended AppendToLaterRecord(HostMember* member, const ClientImage& image) {
  HostRec* rec = HostMemberRec(member, kxwhost::kMemberRecordLater, 0, 0);
  if (!rec) return Appended::No;
  std::vector<unsigned char> buffer(kReadBufferSize, 0);
  int length = 0;
  const bool whole = HostRecRead(rec, buffer.data(), kReadBufferSize, &length, kRecordMode);
  if (whole && length <= Prefix::kSize) return Appended::No;
  if (!whole || length < 0 || length > kReadBufferSize - image.Length()) return Appended::Done;
  std::copy(image.bytes.begin(), image.bytes.end(), buffer.begin() + length);
  return HostRecWrite(rec, buffer.data(), length + image.Length(), kRecordMode) ? Appended::Done
                                                                                : Appended::Failed;
}

// Step 2 for one year of the client's family file. A family file that does not exist
// gets nothing; one that cannot be read or stored fails the step.
bool WriteMemberYear(const ClientImage& image, int yearN, YearPass pass,
                     const StoredClient& client) {
  int error = 0;
  HostFamFile* file =
      HostGetFamFile(HostFamMgrOf(), client.family, PassYear(yearN, pass), 0, 0, 0, &error);
  if (!file) return error == HOST_ERR_NOT_FOUND;
  bool stored = true;
  HostFamFileInitializeFromFile(file, 0);
  if (HostMember* member = HostFamFileMember(file, client.member)) {
    const bool later = pass == YearPass::YearAfter;
    const Appended appended = later ? AppendToLaterRecord(member, image) : Appended::No;
    if (appended == Appended::Failed) stored = false;
    if (appended == Appended::No)
      stored =
          WriteMemberRecord(member,
                            later ? kxwhost::kMemberRecordLater : kxwhost::kMemberRecordYearN,
                            PrefixedImage(member, client.stamp, kPrefixKindMemberYears, image));
  }
  stored = HostFamFileCommit(file, &error) && stored;
  HostFamFileRelease(file);
  return stored;
}

bool WriteMemberYearsSteps(const PreparedClient& prepared, const StoredClient& client) {
  if (!prepared.memberImageBuilt || !HostFamMgrOf()) return false;
  for (const YearPass pass : kYearPasses)
    if (!WriteMemberYear(prepared.memberImage, prepared.year, pass, client)) return false;
  return true;
}

bool WriteHostYearSteps(int hostYear, const PreparedClient& prepared, const StoredClient& client) {
  std::unique_ptr<HostFamFile, HostDelete> file(
      HostFamFileNew(client.family, hostYear, kFamFileMode, 0));
  if (!file) return false;
  HostFamFileInitializeFromFile(file.get(), 0);
  bool stored = true;
  if (HostMember* member = HostFamFileMember(file.get(), client.member)) {
    stored = prepared.memberImageBuilt &&
             WriteMemberRecord(
                 member,
                 kxwhost::kMemberRecordLater,
                 PrefixedImage(member, client.stamp, kPrefixKindHostYear, prepared.memberImage));
    int error = 0;
    stored = stored && HostFamFileCommit(file.get(), &error);
    HostFamFileSetModified(file.get(), 0);
  }
  HostFamFileRelease(file.get());
  return stored;
}

}  // namespace

bool WriteMemberYears(const PreparedClient& client, const StoredClient& stored) {
  try {
    return WriteMemberYearsSteps(client, stored);
  } catch (...) {
    return false;
  }
}

bool WriteHostYear(int hostYear, const PreparedClient& client, const StoredClient& stored) {
  try {
    return WriteHostYearSteps(hostYear, client, stored);
  } catch (...) {
    return false;
  }
}

}  // namespace kx
