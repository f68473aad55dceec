#include "cli/OutputGuard.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>

#include "files/KeywordSource.h"
#include "files/PathCheck.h"
#include "kxwflat/kxwflat.h"
#include "kxwhost/Formats.h"
#include "scan/ExtractScan.h"

namespace t3xfer {
namespace {

// The bytes looked at: the header of an SQLite file, an extraction file's header line,
// a keyword source table's first lines.
constexpr size_t kHeadSize = 16384;
// The first 16 bytes of every SQLite database file.
constexpr char kSqliteMagic[] = "SQLite format 3";  // with its NUL
// The first bytes of the files beside a database that hold its latest changes: the
// write-ahead log (either byte order of its checksums) and the rollback journal.
constexpr const char* kCompanionMagic[][2] = {
    {"\x37\x7f\x06\x82", "a database's write-ahead log"},
    {"\x37\x7f\x06\x83", "a database's write-ahead log"},
    {"\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", "a database's rollback journal"},
};

std::string Head(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "";
  std::string head(kHeadSize, '\0');
  head.resize(std::fread(head.data(), 1, head.size(), file));
  std::fclose(file);
  return head;
}

// The first line as the header of an extraction file would read, also one saved as
// UTF-8 with a byte-order mark or as UTF-16 (its ASCII bytes with a NUL beside each).
std::string HeaderLine(std::string head) {
  if (head.rfind("\xEF\xBB\xBF", 0) == 0) {
    head.erase(0, 3);
  } else if (head.rfind("\xFF\xFE", 0) == 0 || head.rfind("\xFE\xFF", 0) == 0) {
    head.erase(0, 2);
  }
  if (head.size() >= 2 && (head[0] == '\0' || head[1] == '\0'))
    head.erase(std::remove(head.begin(), head.end(), '\0'), head.end());
  std::string line = head.substr(0, head.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::string ProtectedContent(const std::string& path) {
  const std::string head = Head(path);
  if (head.compare(0, sizeof kSqliteMagic, kSqliteMagic, sizeof kSqliteMagic) == 0) {
    // Only read: a database of the client schema opens as one.
    const CKxDb db(path.c_str(), KxDbMode::ReadOnly);
    return db.Ok() ? "a client database" : "an SQLite database";
  }
  for (const auto& [magic, what] : kCompanionMagic) {
    if (head.rfind(magic, 0) == 0) return what;
  }
  if (IsExtractionHeader(HeaderLine(head))) return "an extraction file";
  std::istringstream text(head);
  if (LooksLikeKeywordSource(text)) return "a keyword source table";
  return "";
}

bool OutputAllowed(const NamedPath& output, const std::vector<NamedPath>& inputs,
                   std::string* error) {
  if (!RegularOrAbsent(output.role, output.path, error)) return false;
  const std::string refused = "cannot write the " + output.role + " \"" + output.path + "\": ";
  const std::optional<FileIdentity> written = IdentityOf(output.path);
  if (!written) return true;  // its folder cannot be found: opening it says why
  for (const NamedPath& input : inputs) {
    if (input.path.empty()) continue;
    if (IdentityOf(input.path) == written) {
      *error = refused + "it is the " + input.role + " \"" + input.path + "\"";
      return false;
    }
  }
  if (!written->exists) return true;
  const std::string content = ProtectedContent(output.path);
  if (content.empty()) return true;
  *error = refused + "it holds " + content + ", which no output overwrites";
  return false;
}

bool ReportAllowed(const std::string& report, const std::string& extract,
                   const std::string& keywords, const std::string& database, std::string* error) {
  return OutputAllowed({"report", report},
                       {{"extraction file", extract},
                        {"keyword file", keywords},
                        {"database", database},
                        {"check-point file", kxwhost::kCheckPointFile}},
                       error);
}

}  // namespace t3xfer
