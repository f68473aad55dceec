// The fixture of the tests that convert into a database that already holds clients: the
// database in a temporary folder, convert run into it, generated files, and what the
// database and its run log hold.
#ifndef KX_TESTS_E2E_RECONVERSIONFIXTURE_H
#define KX_TESTS_E2E_RECONVERSIONFIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Command.h"
#include "Generator.h"
#include "SqlRows.h"
#include "TempDir.h"

namespace reconversiontest {

using kxe2e::CommandResult;
using kxe2e::T3xfer;

inline std::vector<std::string> Sql(const std::filesystem::path& db, const std::string& query) {
  return kxtest::SqlRows(db, query);
}

inline std::string One(const std::string& db, const std::string& query) {
  std::vector<std::string> rows = Sql(db, query);
  return rows.empty() ? "" : rows.front();
}

class Reconversion : public testing::Test {
 protected:
  std::string Db() const { return (dir_.path() / "clients.db").string(); }
  CommandResult Convert(const std::string& extract, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {
        "convert", extract, "--keywords", E2E_KEYWORDS, "--db", Db(), "--year", "2025"};
    args.insert(args.end(), more.begin(), more.end());
    return T3xfer(dir_.path(), args);
  }
  // A generated file of typical clients, each with its own source account.
  std::string Generated(int clients, uint64_t seed = 7) {
    std::string path = (dir_.path() / ("gen" + std::to_string(clients) + ".xtr")).string();
    kxgen::Write(kxgen::Options{kxgen::Package::Fernwick, kxgen::Kind::Typical, clients, seed},
                 path);
    return path;
  }
  // Source account -> number of clients of the database stored with it, from the log.
  std::map<std::string, int> StoredSources() {
    std::map<std::string, int> count;
    for (const std::string& s :
         Sql(Db(),
             "SELECT c.source_account FROM conversion_client AS c JOIN client_directory AS d "
             "ON d.account = c.account WHERE c.status = 'stored'")) {
      ++count[s];
    }
    return count;
  }

  kxtest::TempDir dir_;
};

}  // namespace reconversiontest

#endif
