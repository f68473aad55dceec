// Fuzz target: `t3xfer clients` and `t3xfer show` (text, JSON, with keyword names) on a
// client database whose blobs come from the input. Input: one byte L, then L bytes of the
// client directory record of client 1, then its permanent record (fixed record and client
// image) in the family file of 2024.
#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "commands/Commands.h"
#include "kxwflat/kxwflat.h"

namespace {

constexpr int kAccount = 1;
constexpr int kYear = 2024;

struct Store {
  std::string path;
  sqlite3* db = nullptr;
};

Store& TheStore() {
  static Store store;
  return store;
}

void Exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) __builtin_trap();
}

// Runs one statement with the account, the year and a blob bound to ?1, ?2 and ?3 (those
// it uses); a blob of no bytes is stored as an empty blob (the columns are NOT NULL).
void Insert(const char* sql, const uint8_t* blob, size_t size) {
  static const uint8_t kNoBytes[1] = {0};
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(TheStore().db, sql, -1, &stmt, nullptr) != SQLITE_OK) __builtin_trap();
  sqlite3_bind_int(stmt, 1, kAccount);
  sqlite3_bind_int(stmt, 2, kYear);
  sqlite3_bind_blob(stmt, 3, size > 0 ? blob : kNoBytes, static_cast<int>(size), SQLITE_TRANSIENT);
  if (sqlite3_step(stmt) != SQLITE_DONE) __builtin_trap();
  sqlite3_finalize(stmt);
}

// Replaces the database's rows by the client of the input.
void StoreClient(const uint8_t* directory, size_t directorySize, const uint8_t* perm,
                 size_t permSize) {
  sqlite3* db = TheStore().db;
  Exec(db, "BEGIN; DELETE FROM client_directory; DELETE FROM family_file; DELETE FROM member;");
  Insert(
      "INSERT INTO client_directory (account, record) VALUES (?1, ?3)", directory, directorySize);
  Insert("INSERT INTO family_file (account, year) VALUES (?1, ?2)", nullptr, 0);
  Insert("INSERT INTO member VALUES (?1, ?2, ?1, ?1, ?3)", perm, permSize);
  Exec(db, "COMMIT;");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kxfuzz::QuietOutput();
  Store& store = TheStore();
  store.path = kxfuzz::WorkDir() + "/clients.db";
  {
    CKxDb schema(store.path.c_str());  // creates the client database
    if (!schema.Ok()) return 1;
  }
  if (sqlite3_open(store.path.c_str(), &store.db) != SQLITE_OK) return 1;
  Exec(store.db, "PRAGMA synchronous=OFF;");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t directorySize = size == 0 ? 0 : std::min<size_t>(data[0], size - 1);
  const uint8_t* directory = size == 0 ? data : data + 1;
  const size_t permSize = size == 0 ? 0 : size - 1 - directorySize;
  StoreClient(directory, directorySize, directory + directorySize, permSize);

  const std::string& db = TheStore().path;
  t3xfer::ParsedArgs clients;
  clients.values["--db"] = db;
  t3xfer::RunClients(clients);
  t3xfer::ParsedArgs show;
  show.positional = {std::to_string(kAccount)};
  show.values["--db"] = db;
  t3xfer::RunShow(show);
  show.values["--json"] = "";
  t3xfer::RunShow(show);
  show.values.erase("--json");
  show.values["--keywords"] = KXW_SAMPLE_KEYWORDS;
  t3xfer::RunShow(show);
  return 0;
}
