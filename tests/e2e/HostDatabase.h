// What a host finds in a client database after a conversion, read straight from the
// SQLite file (read-only) and decoded field by field: client directory records, family
// file members with their permanent records, member records 22 and 23, and the items of
// a client image.
#ifndef KX_TESTS_E2E_HOSTDATABASE_H
#define KX_TESTS_E2E_HOSTDATABASE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ImageItems.h"

struct sqlite3;

namespace kxe2e {

using Bytes = std::vector<unsigned char>;

int32_t Le32(const Bytes& bytes, size_t offset);
uint16_t Le16(const Bytes& bytes, size_t offset);
// The characters of bytes[offset, offset + count) as a text.
std::string Text(const Bytes& bytes, size_t offset, size_t count);

// One item of a client image: keyword and text.
using Item = kxtest::ImageItem;
// Decodes a client image (uint16 keyword, NUL-terminated text, ...).
std::vector<Item> DecodeImage(const Bytes& image);
// The texts of every item with this keyword, in image order.
std::vector<std::string> TextsOf(const std::vector<Item>& items, int keyword);
// The items of the first Column of group `group`, from its begin item to its end item.
std::vector<Item> ColumnOf(const std::vector<Item>& items, int group, int nth = 0);

// A read-only view of one database file; the database stays closed when it is missing.
class HostDatabase {
 public:
  explicit HostDatabase(const std::string& path);
  ~HostDatabase();
  HostDatabase(const HostDatabase&) = delete;
  HostDatabase& operator=(const HostDatabase&) = delete;
  bool ok() const { return db_ != nullptr; }

  std::vector<int64_t> Accounts();
  Bytes DirectoryRecord(int64_t account);
  // Years of the family files of the account, ascending.
  std::vector<int> FamilyYears(int64_t account);
  // The permanent record of the member of (account, year); empty when absent.
  Bytes PermanentRecord(int64_t account, int year);
  int64_t Identifier(int64_t account, int year);
  Bytes MemberRecord(int64_t account, int year, int recordNo);
  int64_t Count(const std::string& table);

 private:
  Bytes Blob(const std::string& sql, const std::vector<int64_t>& args);
  std::vector<int64_t> Integers(const std::string& sql, const std::vector<int64_t>& args);
  sqlite3* db_ = nullptr;
};

}  // namespace kxe2e

#endif
