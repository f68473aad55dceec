// Reading a database from a test: one query on a read-only connection of its own, so
// that what a test sees is what another program would find in the file.
#ifndef KX_TESTS_SQLROWS_H
#define KX_TESTS_SQLROWS_H

#include <filesystem>
#include <string>
#include <vector>

namespace kxtest {

// The first column of every row of query, as text ("NULL" for NULL); nothing when the
// database cannot be opened or the query fails.
std::vector<std::string> SqlRows(const std::filesystem::path& db, const std::string& query);

}  // namespace kxtest

#endif
