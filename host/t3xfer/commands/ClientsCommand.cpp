// t3xfer clients: the client directory as an aligned table or as JSON. The name is the
// full name of the client's fixed record (in its earliest year) when there is one,
// otherwise the 20 characters the directory record keeps; the table shows it in the
// display's character set, JSON as UTF-8.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "kxwflat/kxwflat.h"
#include "kxwhost/Formats.h"
#include "records/FixedRecord.h"
#include "records/PermanentRecord.h"
#include "texts/DisplayText.h"
#include "texts/JsonWriter.h"

namespace t3xfer {
namespace {

namespace DirRec = kxwhost::DirRec;

using Row = std::vector<std::string>;

struct Client {
  int32_t account = 0;
  std::string name;  // host text
  int32_t stamp = 0;
  std::vector<int> years;
};

// The client's name from the fixed record of its earliest family file, else from the
// directory record.
std::string ClientName(CKxDb& db, const KxDbRec_t& rec, long account,
                       const std::vector<int>& years) {
  std::vector<unsigned char> perm;
  std::string error;
  if (!years.empty() && ReadPermanentRecord(db, account, years.front(), &perm, &error) &&
      perm.size() >= kxwhost::FixedRec::kSize) {
    std::string name = FixedRecordName(perm.data());
    if (!name.empty()) return name;
  }
  return TrimmedField(rec.bytes + DirRec::kName, DirRec::kNameWidth);
}

std::string YearList(const std::vector<int>& years) {
  std::string text;
  for (int y : years) text += (text.empty() ? "" : ",") + std::to_string(y);
  return text;
}

void PrintTable(const std::vector<Client>& clients) {
  std::vector<Row> rows = {{"account", "name", "stamp", "years"}};
  for (const Client& c : clients) {
    rows.push_back({std::to_string(c.account),
                    ForDisplay(c.name),
                    std::to_string(c.stamp),
                    YearList(c.years)});
  }
  std::vector<size_t> widths(rows.front().size(), 0);
  for (const Row& r : rows) {
    for (size_t i = 0; i < r.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(r[i]));
  }
  for (const Row& r : rows) {
    std::string line;
    for (size_t i = 0; i < r.size(); ++i) {
      bool number = i == 0 || i == 2;  // account and stamp are right-aligned
      std::string pad(widths[i] - DisplayWidth(r[i]), ' ');
      line += (i > 0 ? "  " : "") + (number ? pad + r[i] : r[i] + (i + 1 < r.size() ? pad : ""));
    }
    std::printf("%s\n", line.c_str());
  }
}

// [{"account":N,"name":"...","stamp":N,"years":[Y,...]},...]
void PrintJson(const std::vector<Client>& clients) {
  JsonWriter json;
  json.BeginArray();
  for (const Client& c : clients) {
    json.BeginObject().Key("account").Number(c.account).Key("name").HostText(c.name);
    json.Key("stamp").Number(c.stamp).Key("years").BeginArray();
    for (int year : c.years) json.Number(year);
    json.EndArray().EndObject();
  }
  std::printf("%s\n", json.EndArray().Take().c_str());
}

}  // namespace

int RunClients(const ParsedArgs& args) {
  std::string path = args.Value("--db");
  if (!DatabasePathUsable(path)) return kExitNoStart;
  CKxDb db(path.c_str(), KxDbMode::ReadOnly);
  if (!db.Ok()) return Fail(db.ErrorText()), kExitNoStart;
  std::vector<KxDbRec_t> records;
  if (!db.ListClients(&records))
    return Fail("cannot read the client directory of \"" + path + "\"");
  std::vector<Client> clients;
  for (const KxDbRec_t& rec : records) {
    Client c;
    c.account = kxwhost::GetLE32(rec.bytes, DirRec::kAccount);
    db.FamilyYears(c.account, &c.years);
    c.name = ClientName(db, rec, c.account, c.years);
    c.stamp = kxwhost::GetLE32(rec.bytes, DirRec::kStamp);
    clients.push_back(std::move(c));
  }
  if (args.Has("--json")) {
    PrintJson(clients);
  } else {
    PrintTable(clients);
  }
  return kExitOk;
}

}  // namespace t3xfer
