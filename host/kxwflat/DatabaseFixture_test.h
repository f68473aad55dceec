// The fixture of kxwflat's tests on database files: a database in a temporary folder,
// opened as the host's objects, clients stored in it whole, and its rows read back.
#ifndef KXWFLAT_DATABASEFIXTURE_TEST_H
#define KXWFLAT_DATABASEFIXTURE_TEST_H

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SqlRows.h"
#include "TempDir.h"
#include "kxwflat/kxwflat.h"
#include "kxwhost/Formats.h"

namespace kxwflattest {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace DirRec = kxwhost::DirRec;
using kxwhost::GetLE32;
using kxwhost::kMemberRecordLater;
using kxwhost::kMemberRecordYearN;

using kxtest::ReadFile;

inline std::vector<std::string> Sql(const fs::path& db, const std::string& query) {
  return kxtest::SqlRows(db, query);
}

class KxwflatTest : public testing::Test {
 protected:
  void SetUp() override { path_ = dir_.path() / "clients.db"; }
  void TearDown() override { CloseHost(); }

  // Opens the database and installs it as the process-wide host objects.
  void OpenHost() {
    db_ = std::make_unique<CKxDb>(path_.c_str());
    ASSERT_TRUE(db_->Ok()) << db_->ErrorText();
    host_ = std::make_unique<KxHostScope>(*db_, nullptr);
    mgr_ = &host_->Families();
  }
  void CloseHost() {
    mgr_ = nullptr;
    host_.reset();
    db_.reset();
  }
  // Creates and commits client `account` with a member in the family file of `year`.
  CKxDbRec* AddClient(long account, int year, const Bytes& perm) {
    int error = -1;
    CKxDbRec* rec = db_->orphanMakeNewKxDbRec(account, account, 1, 77, year, "", &error);
    EXPECT_NE(rec, nullptr);
    EXPECT_EQ(error, 0);
    db_->Commit(rec, false, &error);
    std::unique_ptr<CFamFile> file(mgr_->OpenFamFile(account, year, 1));
    EXPECT_FALSE(file->Load(account, year, true, &error));
    auto* member = new CFamMemAllData(file.get(), 1);
    member->Init(rec, year);
    member->GetPermRec()->WriteRec(perm.data(), static_cast<int>(perm.size()), 1);
    file->AddMemberAndTakeOwnership(member);
    EXPECT_TRUE(file->Commit(&error));
    return rec;
  }

  kxtest::TempDir dir_;
  fs::path path_;
  std::unique_ptr<CKxDb> db_;
  std::unique_ptr<KxHostScope> host_;
  CFamFileMgr_DB* mgr_ = nullptr;
};

// Stores one whole client in the open host: directory record and a member in the
// family file of 2024 with a permanent record of permBytes. False when a Commit failed.
inline bool StoreWholeClient(CKxDb& db, CFamFileMgr_DB& mgr, long account, size_t permBytes = 4) {
  int error = 0;
  CKxDbRec* rec = db.orphanMakeNewKxDbRec(account, account, 1, 1, 2024, "", &error);
  if (rec == nullptr || !db.Commit(rec, false, &error)) return false;
  std::unique_ptr<CFamFile> file(mgr.OpenFamFile(account, 2024, 1));
  auto* member = new CFamMemAllData(file.get(), 1);
  member->Init(rec, 2024);
  const Bytes perm(permBytes, 'p');
  member->GetPermRec()->WriteRec(perm.data(), static_cast<int>(perm.size()), 1);
  file->AddMemberAndTakeOwnership(member);
  return file->Commit(&error);
}

}  // namespace kxwflattest

#endif
