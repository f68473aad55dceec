// t3xfer show: one client's permanent record, the fixed record's fields and the decoded
// client image, as text or JSON.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "files/KeywordRecord.h"
#include "kxwflat/kxwflat.h"
#include "kxwhost/Formats.h"
#include "log/AccountInLog.h"
#include "records/FixedRecord.h"
#include "records/ImageTree.h"
#include "records/PermanentRecord.h"
#include "texts/DisplayText.h"
#include "texts/JsonWriter.h"

namespace t3xfer {
namespace {

// RunShow checks the arguments, opens the database read-only and has ReadShown fill this struct;
// the record is then decoded in two parts and handed to PrintText or PrintJson. The record begins
// with FixedRec::kSize bytes of fixed record, and everything after them is the client image. The
// year is the one actually read, which the caller need not have named.
struct Shown {
  long account = 0;
  int year = 0;
  std::vector<unsigned char> perm;  // the permanent record
};

// Reads the permanent record of the client's member in the year asked for, or in the
// client's earliest year; false with *error set.
bool ReadShown(CKxDb& db, long account, const ParsedArgs& args, Shown* out, std::string* error) {
  std::vector<int> years;
  // A failed lookup and an empty list of years end in the same message, and the check also keeps
  // front() below from running on an empty vector.
  if (!db.FamilyYears(account, &years) || years.empty()) {
    *error = "no client " + std::to_string(account) + " with a family file in the database \"" +
             args.Value("--db") + "\"";
    // The log tells of a block stored under the account and removed since, or of one that
    // took the number and was not stored.
    if (const std::string told = AccountInLog(db, account); !told.empty()) *error += ": " + told;
    return false;
  }
  out->account = account;
  out->year = years.front();
  if (args.Has("--year")) {
    // RunShow has already refused a year that does not parse within these same bounds, so the
    // fallback 0 is not reached from there and the cast to int loses nothing.
    out->year =
        static_cast<int>(ParseWholeNumber(args.Value("--year"), INT32_MIN, INT32_MAX).value_or(0));
    // With only 2023 stored, --year 2024 ends here with "(its years: 2023)" instead of falling
    // back to another year.
    if (std::find(years.begin(), years.end(), out->year) == years.end()) {
      std::string list;
      for (int y : years) list += (list.empty() ? "" : ", ") + std::to_string(y);
      *error = "client " + std::to_string(account) + " has no family file of " +
               std::to_string(out->year) + " in \"" + args.Value("--db") +
               "\" (its years: " + list + ")";
      return false;
    }
  }
  return ReadPermanentRecord(db, account, out->year, &out->perm, error);
}

void PrintText(const Shown& s, const std::vector<FixedFieldValue>& fixed, const ImageTree& tree,
               const KeywordNames& names, size_t imageLength) {
  std::printf("client %ld, year %d\n", s.account, s.year);
  std::printf("fixed record\n");
  for (const FixedFieldValue& f : fixed)
    std::printf("  %-12s %s\n", f.name, ForDisplay(f.text).c_str());
  std::printf("client image, %zu bytes, %zu items\n", imageLength, tree.items);
  // ForDisplay is passed along so that image texts get the same treatment as the fixed fields
  // above: a line feed in the data comes out as \n and cannot break the layout.
  std::fputs(RenderImageText(tree, names, 2, ForDisplay).c_str(), stdout);
}

void PrintJson(const Shown& s, const std::vector<FixedFieldValue>& fixed, const ImageTree& tree,
               const KeywordNames& names, size_t imageLength) {
  JsonWriter json;
  json.BeginObject()
      .Key("account")
      .Number(s.account)
      .Key("year")
      .Number(s.year)
      .Key("fixed_record")
      .BeginObject();
  // Each field brings its value as finished JSON, so it goes in as it is; quoting it again would
  // turn numbers into strings.
  for (const FixedFieldValue& f : fixed) json.Key(f.name).Json(f.json);
  json.EndObject().Key("image_length").Number(static_cast<long long>(imageLength));
  json.Key("image").Json(RenderImageJson(tree, names));
  // The key is present only when decoding met a problem; the items decoded before it are still
  // printed, and the exit status stays kExitOk.
  if (!tree.problem.empty()) json.Key("problem").HostText(tree.problem);
  std::printf("%s\n", json.EndObject().Take().c_str());
}

}  // namespace

int RunShow(const ParsedArgs& args) {
  auto account = ParseWholeNumber(args.positional[0], INT32_MIN, INT32_MAX);
  if (!account)
    return UsageError("show", "ACCOUNT needs a whole number, not \"" + args.positional[0] + "\"");
  if (args.Has("--year") && !ParseWholeNumber(args.Value("--year"), INT32_MIN, INT32_MAX)) {
    return UsageError("show", "--year needs a whole number, not \"" + args.Value("--year") + "\"");
  }
  KeywordFile keywords;
  std::string error;
  // The comma operator drops what Fail returns, so a run that could not start exits with
  // kExitNoStart, while a client that cannot be shown exits with Fail's own status.
  if (args.Has("--keywords") && !ReadKeywordFile(args.Value("--keywords"), &keywords, &error))
    return Fail(error), kExitNoStart;

  std::string path = args.Value("--db");
  if (!DatabasePathUsable(path)) return kExitNoStart;
  CKxDb db(path.c_str(), KxDbMode::ReadOnly);
  if (!db.Ok()) return Fail(db.ErrorText()), kExitNoStart;
  Shown shown;
  if (!ReadShown(db, static_cast<long>(*account), args, &shown, &error)) return Fail(error);
  // This must come before the decoding: DecodeFixedRecord gets a bare pointer without a length,
  // and the unsigned subtraction for imageLength would wrap on a shorter record. A record of
  // exactly kSize bytes passes, with an image of 0 bytes.
  if (shown.perm.size() < kxwhost::FixedRec::kSize) {
    return Fail("the permanent record holds " + std::to_string(shown.perm.size()) +
                " bytes, less than a fixed record");
  }
  std::vector<FixedFieldValue> fixed = DecodeFixedRecord(shown.perm.data());
  size_t imageLength = shown.perm.size() - kxwhost::FixedRec::kSize;
  ImageTree tree = DecodeImage(shown.perm.data() + kxwhost::FixedRec::kSize, imageLength);
  if (args.Has("--json")) {
    PrintJson(shown, fixed, tree, keywords.names, imageLength);
  } else {
    PrintText(shown, fixed, tree, keywords.names, imageLength);
  }
  return kExitOk;
}

}  // namespace t3xfer
