// The scope that installs a database as the process-wide host objects.
#include <gtest/gtest.h>

#include <string>

#include "kxwflat/kxwflat.h"

namespace {

// The scope sets the three pointers, with its own file directory unless given one, and
// an inner scope puts back the outer scope's pointers, the outer one the nulls it found.
TEST(KxHostScopeTest, InstallsTheHostObjectsAndRestoresThePreviousOnes) {
  CKxDb outerDb(":memory:");
  CKxDb innerDb(":memory:");
  CKXFileDir given;
  {
    KxHostScope outer(outerDb);
    EXPECT_EQ(g_pCKxDb, &outerDb);
    EXPECT_EQ(g_pCFamFileMgr, &outer.Families());
    EXPECT_EQ(outer.Families().Db(), &outerDb);
    CKXFileDir* ownFileDir = g_pCKXFileDir;
    EXPECT_NE(ownFileDir, nullptr);
    {
      KxHostScope inner(innerDb, &given);
      EXPECT_EQ(g_pCKxDb, &innerDb);
      EXPECT_EQ(g_pCKXFileDir, &given);
      EXPECT_EQ(g_pCFamFileMgr, &inner.Families());
      g_pCKXFileDir = nullptr;  // taken away by hand inside the scope
    }
    EXPECT_EQ(g_pCKxDb, &outerDb);
    EXPECT_EQ(g_pCKXFileDir, ownFileDir);
    EXPECT_EQ(g_pCFamFileMgr, &outer.Families());
    KxHostScope withoutFileDir(innerDb, nullptr);
    EXPECT_EQ(g_pCKXFileDir, nullptr);
  }
  EXPECT_EQ(g_pCKxDb, nullptr);
  EXPECT_EQ(g_pCKXFileDir, nullptr);
  EXPECT_EQ(g_pCFamFileMgr, nullptr);
}

}  // namespace
