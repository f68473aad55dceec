// The statements of the client tables: the client directory, the family files, their
// members and the members' records; and the size of the database they fill. Each value
// is a bound parameter; the member records' numbers too.
#ifndef KXWFLAT_CLIENTSTATEMENTS_H
#define KXWFLAT_CLIENTSTATEMENTS_H

namespace kxwflat {

inline constexpr const char kDirectoryStore[] =
    "INSERT OR REPLACE INTO client_directory (account, record) VALUES (?1, ?2)";
inline constexpr const char kDirectoryList[] =
    "SELECT record FROM client_directory ORDER BY account";
// Whether any row of any client table carries the account.
inline constexpr const char kAccountUsed[] =
    "SELECT EXISTS (SELECT 1 FROM client_directory WHERE account = ?1) "
    "OR EXISTS (SELECT 1 FROM family_file WHERE account = ?1) "
    "OR EXISTS (SELECT 1 FROM member WHERE account = ?1) "
    "OR EXISTS (SELECT 1 FROM member_record WHERE account = ?1)";
inline constexpr const char kHighestAccount[] =
    "SELECT MAX((SELECT COALESCE(MAX(account), 0) FROM client_directory), "
    "(SELECT COALESCE(MAX(account), 0) FROM family_file), "
    "(SELECT COALESCE(MAX(account), 0) FROM member), "
    "(SELECT COALESCE(MAX(account), 0) FROM member_record))";
inline constexpr const char kFamilyHas[] =
    "SELECT 1 FROM family_file WHERE account = ?1 AND year = ?2";
inline constexpr const char kFamilyStore[] =
    "INSERT OR IGNORE INTO family_file (account, year) VALUES (?1, ?2)";
inline constexpr const char kFamilyYears[] =
    "SELECT year FROM family_file WHERE account = ?1 ORDER BY year";
inline constexpr const char kMemberList[] =
    "SELECT member_id, identifier, perm_record FROM member WHERE account = ?1 AND year = ?2 "
    "ORDER BY member_id";
inline constexpr const char kMemberStore[] =
    "INSERT OR REPLACE INTO member (account, year, member_id, identifier, perm_record) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";
inline constexpr const char kRecordList[] =
    "SELECT member_id, record_no, data FROM member_record WHERE account = ?1 AND year = ?2";
inline constexpr const char kRecordStore[] =
    "INSERT OR REPLACE INTO member_record (account, year, member_id, record_no, data) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";
// The pages of the database as the open transaction sees them, and their size: the
// bytes the database file needs for them.
inline constexpr const char kPageCount[] = "PRAGMA page_count";
inline constexpr const char kPageSize[] = "PRAGMA page_size";

}  // namespace kxwflat

#endif
