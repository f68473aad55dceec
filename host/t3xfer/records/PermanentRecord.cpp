// A client's permanent record, read through the family file manager of the database.
#include "records/PermanentRecord.h"

#include <memory>

namespace t3xfer {

bool ReadPermanentRecord(CKxDb& db, long account, int year, std::vector<unsigned char>* perm,
                         std::string* error) {
  CFamFileMgr_DB mgr(&db);
  std::unique_ptr<CFamFile> file(mgr.OpenFamFile(account, year, 1));
  int code = 0;
  CFamMemAllData* member =
      file && file->Load(account, year, true, &code) ? file->GetMemberById(account) : nullptr;
  if (member == nullptr) {
    *error = "client " + std::to_string(account) + " has no family file member for year " +
             std::to_string(year);
    return false;
  }
  *perm = member->GetPermRec()->Bytes();
  return true;
}

}  // namespace t3xfer
