// The digest of a client's rows (ConversionLog::ClientDigest): taken from the database,
// or from a client of a conversion batch whose rows are all still in memory, the same
// bytes hashed either way. The log keeps it for every client a run stored; undo compares
// it with the rows as they are now.
#include <sqlite3.h>

#include <algorithm>

#include "Database.h"
#include "LogStatements.h"
#include "Sql.h"
#include "kxwflat/ConversionLog.h"
#include "kxwhost/Formats.h"

namespace kxwflat {
namespace {

constexpr const char* kDigestDirectory = "SELECT record FROM client_directory WHERE account = ?1";
constexpr const char* kDigestFamily =
    "SELECT year FROM family_file WHERE account = ?1 ORDER BY year";
constexpr const char* kDigestMember =
    "SELECT year, member_id, identifier, perm_record FROM member WHERE account = ?1 ORDER BY year, member_id";
constexpr const char* kDigestRecord =
    "SELECT year, member_id, record_no, data FROM member_record WHERE account = ?1 "
    "ORDER BY year, member_id, record_no";

// The digest of a client's rows: one definition, fed either by the rows read from the
// database or by the rows of a client still in memory, in this order: 'A' and the
// account; 'D' and the directory record; 'F' and the year of each family file, by year;
// 'M' and each member's year, member id, identifier and permanent record, by year and
// member id; 'R' and each member record's year, member id, record number and bytes, by
// year, member id and record number. Integers are 8 bytes little-endian; a blob is its
// length so, then its bytes.
class ClientHash {
 public:
  explicit ClientHash(int64_t account) {
    Tag('A');
    Int(account);
  }
  void Directory(const unsigned char* bytes, int count) {
    Tag('D');
    Blob(bytes, count);
  }
  void Family(int64_t year) {
    Tag('F');
    Int(year);
  }
  // A member ('M') or a member record ('R'): three integers and a blob.
  void Row(char tag, const int64_t (&keys)[3], const unsigned char* bytes, int count) {
    Tag(tag);
    for (int64_t key : keys) Int(key);
    Blob(bytes, count);
  }
  Sha256Digest Finish() { return hash_.Finish(); }

 private:
  void Int(int64_t value) {
    auto v = static_cast<uint64_t>(value);
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
    hash_.Add(bytes, sizeof bytes);
  }
  void Tag(char tag) { hash_.Add(&tag, 1); }
  void Blob(const unsigned char* bytes, int count) {
    Int(count);
    if (bytes != nullptr && count > 0) hash_.Add(bytes, static_cast<size_t>(count));
  }

  Sha256 hash_;
};

int Size(const std::vector<unsigned char>& bytes) { return static_cast<int>(bytes.size()); }

// The digest of a client whose every row is in memory (see Database::CompleteRowsOf),
// ordered as the database would give them: family files by year, members by member id
// (the last of one id replaces the others, as its store does), records 22 then 23.
Sha256Digest DigestOfRows(int64_t account, const ClientRows& rows) {
  ClientHash hash(account);
  for (const auto& [key, record] : rows.directory) {
    if (key == account) hash.Directory(record.bytes, KXDBREC_SIZE);
  }
  std::vector<const ClientRows::Family*> families;
  for (const ClientRows::Family& family : rows.families) {
    if (family.account == account) families.push_back(&family);
  }
  std::sort(families.begin(), families.end(), [](const auto* a, const auto* b) {
    return a->year < b->year;
  });
  for (const ClientRows::Family* family : families) hash.Family(family->year);
  std::vector<std::vector<const ClientRows::Member*>> members(families.size());
  for (size_t f = 0; f < families.size(); ++f) {
    auto& list = members[f];
    for (const ClientRows::Member& member : families[f]->members) list.push_back(&member);
    std::stable_sort(list.begin(), list.end(), [](const auto* a, const auto* b) {
      return a->memberId < b->memberId;
    });
    // Of members with one id, the last stored is the one the database keeps.
    std::vector<const ClientRows::Member*> kept;
    for (const ClientRows::Member* member : list) {
      if (!kept.empty() && kept.back()->memberId == member->memberId) {
        kept.back() = member;
      } else {
        kept.push_back(member);
      }
    }
    list.swap(kept);
  }
  for (size_t f = 0; f < families.size(); ++f) {
    for (const ClientRows::Member* m : members[f]) {
      hash.Row('M', {families[f]->year, m->memberId, m->identifier}, m->perm.data(), Size(m->perm));
    }
  }
  for (size_t f = 0; f < families.size(); ++f) {
    for (const ClientRows::Member* m : members[f]) {
      hash.Row('R',
               {families[f]->year, m->memberId, kxwhost::kMemberRecordLater},
               m->rec22.data(),
               Size(m->rec22));
      hash.Row('R',
               {families[f]->year, m->memberId, kxwhost::kMemberRecordYearN},
               m->rec23.data(),
               Size(m->rec23));
    }
  }
  return hash.Finish();
}

}  // namespace

bool ConversionLog::ClientDigest(int64_t account, Sha256Digest* digest) {
  if (statements_ == nullptr || digest == nullptr) return false;
  if (Database* rows = DatabaseOf(db_)) {
    // A client of a batch keeps its rows in memory until it ends: when they are all the
    // client has, the digest is taken from them, else they are written first.
    if (const ClientRows* complete = rows->CompleteRowsOf(account)) {
      *digest = DigestOfRows(account, *complete);
      return true;
    }
    if (!rows->WriteClientRowsNow()) return Fail("cannot store client " + std::to_string(account));
  }
  return OnConnectionOf(db_, [&]() -> bool {
    ClientHash hash(account);
    const std::string unreadable = "cannot read client " + std::to_string(account);
    int rc;
    int count = 0;
    {
      Statement row(statements_->cache, kDigestDirectory);
      row.Bind(1, account);
      while ((rc = row.Step()) == SQLITE_ROW) {
        const unsigned char* bytes = row.Blob(0, &count);
        hash.Directory(bytes, count);
      }
      if (rc != SQLITE_DONE) return Fail(unreadable);
    }
    {
      Statement row(statements_->cache, kDigestFamily);
      row.Bind(1, account);
      while ((rc = row.Step()) == SQLITE_ROW) hash.Family(row.Int(0));
      if (rc != SQLITE_DONE) return Fail(unreadable);
    }
    // Members and member records: three integer columns, then a blob.
    for (auto [sql, tag] : {std::pair{kDigestMember, 'M'}, std::pair{kDigestRecord, 'R'}}) {
      Statement row(statements_->cache, sql);
      row.Bind(1, account);
      while ((rc = row.Step()) == SQLITE_ROW) {
        const unsigned char* bytes = row.Blob(3, &count);
        hash.Row(tag, {row.Int(0), row.Int(1), row.Int(2)}, bytes, count);
      }
      if (rc != SQLITE_DONE) return Fail(unreadable);
    }
    *digest = hash.Finish();
    return true;
  });
}

}  // namespace kxwflat
