// A database from a test: one query, or statements run, on a connection of its own, so
// that what a test sees or changes is what another program would find in the file.
#ifndef KX_TESTS_SQLROWS_H
#define KX_TESTS_SQLROWS_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kxtest {

// The first column of every row of query, as text ("NULL" for NULL), read on a read-only
// connection; nothing when the database cannot be opened or the query fails.
std::vector<std::string> SqlRows(const std::filesystem::path& db, const std::string& query);

// Runs sql, one or more statements, on a connection that may write (the database is made
// when there is none): a failure tells the statements and SQLite's message.
testing::AssertionResult ExecSql(const std::filesystem::path& db, const std::string& sql);

}  // namespace kxtest

#endif
