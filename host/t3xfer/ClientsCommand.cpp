// t3xfer clients: the client directory as an aligned table.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Commands.h"
#include "LittleEndian.h"
#include "kxwflat/kxwflat.h"

namespace t3xfer {
namespace {

// Offsets of the directory record that the listing shows.
constexpr int kDirAccount = 0;
constexpr int kDirName = 8;
constexpr int kDirNameWidth = 20;
constexpr int kDirStamp = 52;

using Row = std::vector<std::string>;

// The fixed-width field is cut at its first NUL, then its trailing blanks go. Without a NUL, find
// gives npos and substr keeps all 20 characters; a blank field gives "".
std::string DirectoryName(const KxDbRec_t& rec) {
  std::string name(reinterpret_cast<const char*>(rec.bytes + kDirName), kDirNameWidth);
  name = name.substr(0, name.find('\0'));
  size_t last = name.find_last_not_of(' ');
  return last == std::string::npos ? "" : name.substr(0, last + 1);
}

std::string YearList(const std::vector<int>& years) {
  std::string text;
  for (int y : years) text += (text.empty() ? "" : ",") + std::to_string(y);
  return text;
}

// Needs at least one row, as the first sets the number of columns, and no later row may be longer.
// Widths are complete before anything is printed.
void PrintTable(const std::vector<Row>& rows) {
  std::vector<size_t> widths(rows.front().size(), 0);
  for (const Row& r : rows) {
    for (size_t i = 0; i < r.size(); ++i) widths[i] = std::max(widths[i], r[i].size());
  }
  for (const Row& r : rows) {
    std::string line;
    for (size_t i = 0; i < r.size(); ++i) {
      bool number = i == 0 || i == 2;  // account and stamp are right-aligned
      std::string pad(widths[i] - r[i].size(), ' ');
      // Under the heading "account" (7 wide), account 12 gets five blanks in front. The last cell
      // is not padded.
      line += (i > 0 ? "  " : "") + (number ? pad + r[i] : r[i] + (i + 1 < r.size() ? pad : ""));
    }
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace

int RunClients(const ParsedArgs& args) {
  std::string path = args.Value("--db");
  CKxDb db(path.c_str(), KxDbMode::ReadOnly);
  if (!db.Ok()) return Fail(db.ErrorText());
  std::vector<KxDbRec_t> records;
  if (!db.ListClients(&records)) return Fail("cannot read the client directory of \"" + path + "\"");
  // The heading row keeps the table from being empty, which PrintTable relies on when the database
  // has no clients.
  std::vector<Row> rows = {{"account", "name", "stamp", "years"}};
  for (const KxDbRec_t& rec : records) {
    int32_t account = GetLE32(rec.bytes + kDirAccount);
    std::vector<int> years;
    db.FamilyYears(account, &years);
    // The cells follow the heading's order; PrintTable right-aligns columns 0 and 2 by position,
    // so moving a column means changing it there too.
    rows.push_back({std::to_string(account), DirectoryName(rec), std::to_string(GetLE32(rec.bytes + kDirStamp)),
                    YearList(years)});
  }
  PrintTable(rows);
  return kExitOk;
}

}  // namespace t3xfer
