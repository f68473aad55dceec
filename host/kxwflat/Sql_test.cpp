/*
 * Checks the statement cache, the statements and the write scopes against a real SQLite database
 * in memory. The fixture makes one table whose blob column refuses NULL, so an empty value that
 * was bound as NULL would fail to insert. Helpers insert and count through the same cache as the
 * tests, so cached statements are reused between steps, and sqlite3_get_autocommit shows from
 * outside whether a transaction is open.
 */
#include "Sql.h"

#include <gtest/gtest.h>

namespace {

using kxwflat::Statement;
using kxwflat::StatementCache;
using kxwflat::WriteScope;

class SqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    cache_.Attach(db_);
    ASSERT_TRUE(cache_.Exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v BLOB NOT NULL)"));
  }
  void TearDown() override {
    // The cache gives up its statements first; sqlite3_close would otherwise refuse and leave the
    // connection open.
    cache_.Attach(nullptr);
    sqlite3_close(db_);
  }
  int64_t Rows() {
    Statement count(cache_, "SELECT count(*) FROM t");
    // A failed count gives -1, which no expected row count equals.
    return count.Step() == SQLITE_ROW ? count.Int(0) : -1;
  }
  bool Insert(int64_t key) {
    return Statement(cache_, "INSERT INTO t (k, v) VALUES (?1, ?2)")
        .Bind(1, key)
        .Bind(2, "", 0)
        .Run();
  }

  // Declared before cache_, but the order of destruction does not matter, as TearDown has already
  // detached the cache.
  sqlite3* db_ = nullptr;
  StatementCache cache_;
};

TEST_F(SqlTest, AStatementIsPreparedOnceByItsTextAndResetAfterUse) {
  const std::string sql = "SELECT v FROM t WHERE k = ?1";
  sqlite3_stmt* first = cache_.Get(sql.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(cache_.Get(std::string(sql).c_str()), first);  // the same text, another copy
  ASSERT_TRUE(Insert(1));
  {
    Statement read(cache_, sql.c_str());
    ASSERT_EQ(read.Bind(1, 1).Step(), SQLITE_ROW);
    EXPECT_FALSE(read.IsNull(0));  // a zero-length blob, not NULL
    EXPECT_TRUE(read.BlobBytes(0).empty());
  }
  // Reset and unbound: ?1 is NULL now, so no row.
  EXPECT_EQ(Statement(cache_, sql.c_str()).Step(), SQLITE_DONE);
}

TEST_F(SqlTest, BytesBoundInPlaceAreStoredAsCopiedOnes) {
  const std::vector<unsigned char> bytes = {0, 1, 2, 255};
  const std::vector<unsigned char> none;
  const std::string text = "WILSON404";
  ASSERT_TRUE(Statement(cache_, "INSERT INTO t (k, v) VALUES (?1, ?2)")
                  .Bind(1, 1)
                  .BindInPlace(2, bytes)
                  .Run());
  ASSERT_TRUE(Statement(cache_, "INSERT INTO t (k, v) VALUES (?1, ?2)")
                  .Bind(1, 2)
                  .BindInPlace(2, none)
                  .Run());
  // The cast stores the text's bytes as a blob, so BlobBytes can compare them like the other two
  // rows.
  ASSERT_TRUE(Statement(cache_, "INSERT INTO t (k, v) VALUES (?1, CAST(?2 AS BLOB))")
                  .Bind(1, 3)
                  .BindInPlace(2, text)
                  .Run());
  const std::vector<unsigned char> textBytes(text.begin(), text.end());
  Statement read(cache_, "SELECT v FROM t ORDER BY k");
  // Rows come back in key order, 1 to 3, matching the order of this list.
  for (const auto* expected : {&bytes, &none, &textBytes}) {
    ASSERT_EQ(read.Step(), SQLITE_ROW);
    EXPECT_FALSE(read.IsNull(0));  // a zero-length blob, not NULL
    EXPECT_EQ(read.BlobBytes(0), *expected);
  }
}

TEST_F(SqlTest, FailuresKeepSqliteTextAndTellTheHook) {
  int told = 0;
  cache_.OnFailure([&] { ++told; });
  EXPECT_EQ(cache_.Get("SELECT v FROM nowhere"), nullptr);
  EXPECT_EQ(cache_.LastFailure(), "no such table: nowhere");
  ASSERT_TRUE(Insert(1));
  EXPECT_FALSE(Insert(1));
  EXPECT_EQ(cache_.LastFailure(), "UNIQUE constraint failed: t.k");
  // One for the statement that could not be prepared and one for the duplicate key; the successful
  // insert between them tells nothing.
  EXPECT_EQ(told, 2);
  EXPECT_EQ(kxwflat::SqlFailureText(nullptr, SQLITE_BUSY), "database is locked");
}

TEST_F(SqlTest, AScopeIsATransactionOfItsOwnOrASavepointInsideOne) {
  {
    WriteScope outer(cache_, "outer");
    ASSERT_TRUE(outer.Started());
    EXPECT_EQ(sqlite3_get_autocommit(db_), 0);
    ASSERT_TRUE(Insert(1));
    {
      WriteScope inner(cache_, "inner");
      ASSERT_TRUE(inner.Started());
      ASSERT_TRUE(Insert(2));
      // The duplicate key undoes just this statement. Row 2 goes when inner ends without a Commit.
      EXPECT_FALSE(Insert(2));
    }  // rolled back to the savepoint: the outer transaction keeps row 1
    // The two rollback statements of inner ran after the failure and left its text alone.
    EXPECT_EQ(cache_.LastFailure(), "UNIQUE constraint failed: t.k");
    EXPECT_EQ(sqlite3_get_autocommit(db_), 0);
    EXPECT_EQ(Rows(), 1);
    WriteScope kept(cache_, "kept");
    ASSERT_TRUE(Insert(3));
    // Releasing a savepoint makes nothing durable yet: row 3 is kept because outer commits next.
    EXPECT_TRUE(kept.Commit());
    EXPECT_TRUE(outer.Commit());
  }
  EXPECT_EQ(sqlite3_get_autocommit(db_), 1);
  // Rows 1 and 3.
  EXPECT_EQ(Rows(), 2);
  {
    WriteScope undone(cache_, "undone");
    ASSERT_TRUE(Insert(4));
  }
  EXPECT_EQ(sqlite3_get_autocommit(db_), 1);
  // Still 2, because undone had a transaction of its own and ended without a Commit, which took
  // row 4 with it.
  EXPECT_EQ(Rows(), 2);
}

}  // namespace
