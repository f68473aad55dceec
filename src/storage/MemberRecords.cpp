// Steps 2 and 3 of storing a client: the member records 23 and 22, each a 20-byte record
// prefix followed by the (empty) client image of the step.
#include <algorithm>
#include <memory>
#include <vector>

#include <kxwflat/kxwflat.h>

#include "converters/ValueParsers.h"
#include "model/LittleEndian.h"
#include "storage/AccountTable.h"
#include "storage/ClientImage.h"
#include "storage/HostArgs.h"
#include "storage/StoreClient.h"

namespace {

constexpr int kRecordYearN = 23;
constexpr int kRecordLater = 22;
constexpr int kPrefixKindMemberYears = 1;
constexpr int kPrefixKindHostYear = 2;
constexpr int kImageFlagBit = 28;
constexpr int kReadBufferSize = 32020;

// Byte offsets of the record prefix.
namespace Prefix {
constexpr int kIdentifier = 0;  // int32 the member's identifier word
constexpr int kTag = 4;         // uint16 RECORD_TAG
constexpr int kStamp = 6;       // int32
constexpr int kKind = 10;       // int32 1 in step 2, 2 in step 3
constexpr int kFlags = 14;      // int32 flag word
constexpr int kSize = 20;       // bytes 18-19 stay 0; the image follows
}  // namespace Prefix

// The record prefix followed by the image.
std::vector<unsigned char> PrefixedImage(const CFamMemAllData& member, int32_t stamp,
                                         int32_t kind, const ClientImage& image) {
  std::vector<unsigned char> block(Prefix::kSize + image.bytes.size(), 0);
  uint32_t flags = 0;
  if (image.flag) SetFlag(kImageFlagBit, &flags);
  PutLE32(block.data(), Prefix::kIdentifier, member.Identifier());
  PutLE16(block.data(), Prefix::kTag, RECORD_TAG);
  PutLE32(block.data(), Prefix::kStamp, stamp);
  PutLE32(block.data(), Prefix::kKind, kind);
  PutLE32(block.data(), Prefix::kFlags, static_cast<int32_t>(flags));
  std::copy(image.bytes.begin(), image.bytes.end(), block.begin() + Prefix::kSize);
  return block;
}

// Writes bytes on the member's record recordNo when that record exists.
void WriteMemberRecord(CFamMemAllData& member, int recordNo, const std::vector<unsigned char>& bytes) {
  if (CMemRec* rec = member.GetRec(recordNo, 0, false))
    rec->WriteRec(bytes.data(), static_cast<int>(bytes.size()), RECORD_MODE);
}

// Record 22 of a later year that already holds more than a prefix gets the image
// appended. False when the record is missing or holds 20 bytes or fewer. A record too
// long for the read buffer, or one the image would push past it, is left as it is
// rather than written back cut.
bool AppendToLaterRecord(CFamMemAllData& member, const ClientImage& image) {
  CMemRec* rec = member.GetRec(kRecordLater, 0, false);
  if (!rec) return false;
  std::vector<unsigned char> buffer(kReadBufferSize, 0);
  int length = 0;
  const bool whole = rec->ReadRec(buffer.data(), kReadBufferSize, &length, RECORD_MODE);
  if (whole && length <= Prefix::kSize) return false;
  if (!whole || length < 0 || length > kReadBufferSize - image.Length()) return true;
  std::copy(image.bytes.begin(), image.bytes.end(), buffer.begin() + length);
  rec->WriteRec(buffer.data(), length + image.Length(), RECORD_MODE);
  return true;
}

// Step 2 for one year of the client's family file.
void WriteMemberYear(const ClientImage& image, int yearN, YearPass pass, const StoredClient& client) {
  int error = 0;
  CFamFile* file = g_pCFamFileMgr->GetFamFile(client.family, PassYear(yearN, pass), 0, 0, 0, &error);
  if (!file) return;
  file->InitializeFromFile(false);
  if (CFamMemAllData* member = file->GetMemberById(client.member)) {
    const bool later = pass == YearPass::YearAfter;
    if (!later || !AppendToLaterRecord(*member, image))
      WriteMemberRecord(*member, later ? kRecordLater : kRecordYearN,
                        PrefixedImage(*member, client.stamp, kPrefixKindMemberYears, image));
  }
  file->Commit(&error);
  file->ReleaseFile();
}

void WriteMemberYearsSteps(KeyWordTable& keywords, int year, const StoredClient& client) {
  ClientImage image;
  if (!BuildClientImage(keywords, nullptr, &image) || !g_pCFamFileMgr) return;
  for (const YearPass pass : YEAR_PASSES) WriteMemberYear(image, year, pass, client);
}

void WriteHostYearSteps(KeyWordTable& keywords, int hostYear, const StoredClient& client) {
  auto file = std::make_unique<CFamFile>(client.family, hostYear, FAMFILE_MODE, false);
  file->InitializeFromFile(false);
  ClientImage image;
  CFamMemAllData* member = file->GetMemberById(client.member);
  if (member && BuildClientImage(keywords, nullptr, &image)) {
    WriteMemberRecord(*member, kRecordLater,
                      PrefixedImage(*member, client.stamp, kPrefixKindHostYear, image));
    int error = 0;
    file->Commit(&error);
    file->SetModified(0);
  }
  file->ReleaseFile();
}

}  // namespace

void WriteMemberYears(KeyWordTable& keywords, int year, const StoredClient& client) {
  try {
    WriteMemberYearsSteps(keywords, year, client);
  } catch (...) {
  }
}

void WriteHostYear(KeyWordTable& keywords, int hostYear, const StoredClient& client) {
  try {
    WriteHostYearSteps(keywords, hostYear, client);
  } catch (...) {
  }
}
