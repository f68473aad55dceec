// The fixture of the tests that run the t3xfer command as a process: a temporary folder
// to run it in, the sample keyword file built by the command, and clients stored
// directly in a database there.
#ifndef T3XFER_COMMANDS_COMMANDFIXTURE_TEST_H
#define T3XFER_COMMANDS_COMMANDFIXTURE_TEST_H

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"
#include "kxwflat/kxwflat.h"
#include "kxwhost/Formats.h"

namespace t3xfertest {

namespace fs = std::filesystem;
namespace DirRec = kxwhost::DirRec;
namespace FixedRec = kxwhost::FixedRec;

using kxtest::ReadFile;
using Result = kxtest::ProgramResult;

class T3xferTest : public testing::Test {
 protected:
  // Runs t3xfer with the (shell-quoted) arguments in the temporary folder; env: variable
  // settings for the command ("LC_ALL=C.UTF-8").
  Result Run(const std::string& args, const std::string& env = "") {
    return kxtest::RunShell(env + " '" T3XFER_PATH "' " + args, dir_.path());
  }
  std::string Write(const std::string& name, const std::string& text) {
    return dir_.Write(name, text);
  }
  // The sample keyword file, built by the command itself.
  std::string SampleKeywords() {
    Result r = Run("keywords build '" KXW_SOURCE_DIR "/examples/keywords.tsv' kw.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    return (dir_.path() / "kw.bin").string();
  }

  // Stores client `account` in c.db: its directory record with directoryName as its name,
  // and a member in the family file of year holding perm as permanent record.
  void StoreClient(long account, int year, const std::vector<unsigned char>& perm,
                   const std::string& directoryName) {
    CKxDb db((dir_.path() / "c.db").c_str());
    ASSERT_TRUE(db.Ok()) << db.ErrorText();
    CFamFileMgr_DB mgr(&db);
    int error = 0;
    CKxDbRec* rec = db.orphanMakeNewKxDbRec(account, account, 1, 7, year, "", &error);
    ASSERT_NE(rec, nullptr);
    KxDbRec_t named = *rec->GetKxDbRec();
    std::memcpy(named.bytes + DirRec::kName, directoryName.data(), directoryName.size());
    rec->SetKxDbRec(&named, -1);
    db.Commit(rec, false, &error);
    std::unique_ptr<CFamFile> file(mgr.OpenFamFile(account, year, 1));
    auto* member = new CFamMemAllData(file.get(), 1);
    member->Init(rec, year);
    member->GetPermRec()->WriteRec(perm.data(), static_cast<int>(perm.size()), 1);
    file->AddMemberAndTakeOwnership(member);
    ASSERT_TRUE(file->Commit(&error));
  }

  kxtest::TempDir dir_;
};

inline std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace t3xfertest

#endif
