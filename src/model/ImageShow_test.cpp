// A client image built from a filled table, stored as a client's permanent record and
// read back by the host command's `show`, which decodes it item by item.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <kxwflat/kxwflat.h>

#include "CapturedDiagnostics.h"
#include "RunProgram.h"
#include "hostcalls/HostCalls.h"
#include "kxwhost/Formats.h"
#include "model/FixedRecord.h"
#include "model/ImageBuilder.h"
#include "model/KeyWordTable.h"
#include "model/TableMgr.h"

using namespace kx;

namespace {

constexpr long kAccount = 4711;
constexpr int kYear = 2024;

// Builds the image of a small client with the sample keyword file.
std::vector<unsigned char> SampleImage() {
  std::unique_ptr<HostSysFile, HostDelete> file(HostSysFileNew());
  EXPECT_TRUE(HostSysFileInit(file.get(), KXW_SAMPLE_KEYWORDS, kxwhost::kKeywordSectionFile));
  KeyWordTable keywords(file.get());
  TableMgr table(keywords);
  table.AddCell(30011, 0, "ACC-1");
  Column* beneficiary = table.NewColumn(30138, 0);
  beneficiary->AddCellData(30138, 1, 0);
  Column* name = table.NewColumn(30139, 0);
  beneficiary->AddCell(30139, 0, "Doe family", name);
  name->AddCell(30217, 0, "Doe");
  name->AddCell(30013, 0, "1 King St");
  Column* donations = table.NewColumn(30268, 1);
  donations->AddCellData(30268, 1, 0);
  donations->AddCellData(30272, 12345, 1);
  donations->AddJCell(2, 20000, 1);

  kxtest::CapturedDiagnostics diagnostics;
  TableAccum image(table, keywords, 1);
  EXPECT_TRUE(image.BuildImage());
  EXPECT_EQ(diagnostics.Take(), "");
  return std::vector<unsigned char>(image.Data(), image.Data() + image.Count());
}

// Stores the fixed record (only the account number set) and the image for the client.
void StoreClient(const std::string& dbPath, const std::vector<unsigned char>& image) {
  CKxDb db(dbPath.c_str());
  ASSERT_TRUE(db.Ok()) << db.ErrorText();
  int error = 0;
  CKxDbRec* rec = db.orphanMakeNewKxDbRec(kAccount, kAccount, 1, 1, kYear, "", &error);
  ASSERT_NE(rec, nullptr);
  db.Commit(rec, false, &error);

  std::vector<unsigned char> record(kxwhost::FixedRec::kSize, 0);
  kxwhost::PutLE32(record.data(), kxwhost::FixedRec::kAccount, static_cast<int32_t>(kAccount));
  record.insert(record.end(), image.begin(), image.end());

  CFamFileMgr_DB families(&db);
  std::unique_ptr<CFamFile> family(families.OpenFamFile(kAccount, kYear, 1));
  ASSERT_NE(family, nullptr);
  auto member = std::make_unique<CFamMemAllData>(family.get(), 1);
  member->Init(rec, kYear);
  member->GetPermRec()->WriteRec(record.data(), static_cast<int>(record.size()), 1);
  family->AddMemberAndTakeOwnership(member.release());
  family->Commit(&error);
}

std::string RunCommand(const std::string& command) { return kxtest::RunShell(command).out; }

TEST(ImageShow, StoredImageDecodesToTheItemsItWasBuiltFrom) {
  std::string dbPath = testing::TempDir() + "image_show_test.db";
  std::remove(dbPath.c_str());
  std::vector<unsigned char> image = SampleImage();
  StoreClient(dbPath, image);

  std::string output = RunCommand(std::string(T3XFER_PATH) + " show --db " + dbPath + " " +
                                  std::to_string(kAccount) + " --year " + std::to_string(kYear) +
                                  " --keywords " + KXW_SAMPLE_KEYWORDS);
  std::vector<std::string> lines = {
      "client image, " + std::to_string(image.size()) + " bytes, 14 items",
      "  30011 Source account: \"ACC-1\"",
      "  Column 30138 Beneficiary",
      "    30138 Beneficiary: \"1\"",
      "    30139 Beneficiary individual: \"Doe family\"",
      "    sub-Column of 30138",
      "      30013 Street address: \"1 King St\"",
      "      30217 Name: \"Doe\"",
      "    end of sub-Column",
      "  end of Column",
      "  Column 30268 Donations",
      "    30268 Donations: \"1\"",
      "    30272 Donation amount: \"123.45^ 1\"",
      "      alternative 2: \"200.00^\"",
      "  end of Column",
  };
  size_t at = 0;
  for (const std::string& line : lines) {
    size_t found = output.find(line + "\n", at);
    ASSERT_NE(found, std::string::npos) << "missing, in order: " << line << "\nin:\n" << output;
    at = found + line.size();
  }
  std::remove(dbPath.c_str());
}

}  // namespace
