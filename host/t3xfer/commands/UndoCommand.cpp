// t3xfer undo: removes, in one transaction, every client a conversion run stored, unless
// one of them was changed after the run; then names those clients, what became of each
// and what can be done.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "kxwflat/ConversionLog.h"
#include "kxwflat/kxwflat.h"
#include "kxwhost/Formats.h"
#include "log/AccountInLog.h"
#include "texts/DisplayText.h"

namespace t3xfer {
namespace {

// Clients named one by one in a message; the rest are given as account ranges.
constexpr size_t kNamedClients = 10;

// Ascending accounts as ranges: "1-3, 7, 9-10".
std::string AccountRanges(const std::vector<int64_t>& accounts) {
  std::string text;
  for (size_t i = 0; i < accounts.size();) {
    size_t j = i;
    while (j + 1 < accounts.size() && accounts[j + 1] == accounts[j] + 1) ++j;
    text += (text.empty() ? "" : ", ") + std::to_string(accounts[i]);
    if (j > i) text += "-" + std::to_string(accounts[j]);
    i = j + 1;
  }
  return text;
}

// "account 5 (WILSON404, Estate of Mary Wilson)": the account with what the log holds of
// its client.
std::string Named(int64_t account, const std::map<int64_t, kxwflat::LoggedClient>& logged) {
  std::string text = "account " + std::to_string(account);
  auto found = logged.find(account);
  if (found == logged.end()) return text;
  const std::string name = LoggedClientName(found->second);
  return name.empty() ? text : text + " (" + name + ")";
}

// The run's stored clients by account.
std::map<int64_t, kxwflat::LoggedClient> StoredClients(kxwflat::ConversionLog& log, int64_t run) {
  std::map<int64_t, kxwflat::LoggedClient> stored;
  std::vector<kxwflat::LoggedClient> blocks;
  if (!log.RunClients(run, &blocks)) return stored;
  for (kxwflat::LoggedClient& block : blocks)
    if (block.account != 0) stored.emplace(block.account, std::move(block));
  return stored;
}

// True when nothing of the client is left: no directory record, no family file.
bool Gone(CKxDb& db, int64_t account, const std::vector<KxDbRec_t>& directory) {
  for (const KxDbRec_t& rec : directory)
    if (kxwhost::GetLE32(rec.bytes, kxwhost::DirRec::kAccount) == account) return false;
  std::vector<int> years;
  return db.FamilyYears(static_cast<long>(account), &years) && years.empty();
}

// "run 3 undone: 2 clients removed (accounts 1-2)"; one client is named.
std::string UndoneText(const std::string& which, const std::vector<int64_t>& accounts,
                       const std::map<int64_t, kxwflat::LoggedClient>& logged) {
  if (accounts.empty()) return which + " undone: it had stored no client";
  if (accounts.size() == 1)
    return which + " undone: 1 client removed, " + Named(accounts[0], logged);
  return which + " undone: " + std::to_string(accounts.size()) + " clients removed (accounts " +
         AccountRanges(accounts) + ")";
}

// Why the run was not undone, which clients, what became of each, and what to do, in a
// sentence for one client or for many.
std::string ChangedText(const std::string& which, const std::string& database, CKxDb& db,
                        const std::vector<int64_t>& changed,
                        const std::map<int64_t, kxwflat::LoggedClient>& logged) {
  std::vector<KxDbRec_t> directory;
  db.ListClients(&directory);
  auto what = [&](int64_t account) { return Gone(db, account, directory) ? "removed" : "changed"; };
  const bool one = changed.size() == 1;
  std::string text = which + " not undone: ";
  if (one) {
    text += Named(changed[0], logged) + " was " + what(changed[0]) + " after the run";
  } else {
    const bool all = changed.size() == logged.size();
    text += (all ? "all " : std::to_string(changed.size()) + " of the ") +
            std::to_string(logged.size()) +
            " clients it stored were changed or removed after the run: ";
    for (size_t i = 0; i < changed.size() && i < kNamedClients; ++i)
      text += (i == 0 ? "" : ", ") + Named(changed[i], logged) + " " + what(changed[i]);
    if (changed.size() > kNamedClients) {
      text += ", and " + std::to_string(changed.size() - kNamedClients) + " more (accounts " +
              AccountRanges(std::vector<int64_t>(changed.begin() + kNamedClients, changed.end())) +
              ")";
    }
  }
  const char* them = one ? "it" : "them";
  return text + ". Nothing was removed: undo takes a run back only while its clients are as it " +
         "stored them. Keep the run, or put " + (one ? "that client" : "those clients") +
         " back as the run stored " + them + " and undo again ('t3xfer show --db " + database +
         " " + (one ? std::to_string(changed[0]) : std::string("ACCOUNT")) + "' shows " +
         (one ? "it" : "one") + ").";
}

}  // namespace

int RunUndo(const ParsedArgs& args) {
  auto run = ParseWholeNumber(args.positional[0], 1, INT64_MAX);
  if (!run) return UsageError("undo", "RUN needs a run number, not \"" + args.positional[0] + "\"");
  std::string path = args.Value("--db");
  if (!DatabasePathUsable(path)) return kExitNoStart;
  // A database that is not there is not made by undo.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec))
    return Fail("\"" + path + "\" does not exist"), kExitNoStart;
  CKxDb db(path.c_str(), KxDbMode::ReadWrite);
  if (!db.Ok()) return Fail(db.ErrorText()), kExitNoStart;
  kxwflat::ConversionLog log(db);
  std::string which = "run " + std::to_string(*run);
  kxwflat::UndoOutcome outcome = log.Undo(*run, static_cast<int64_t>(std::time(nullptr)));
  using Result = kxwflat::UndoOutcome::Result;
  switch (outcome.result) {
    case Result::Undone:
      std::printf(
          "%s\n",
          ForDisplayAsIs(UndoneText(which, outcome.accounts, StoredClients(log, *run))).c_str());
      return kExitOk;
    case Result::NoSuchRun:
      return Fail("no " + which + " in the conversion log of \"" + path + "\"");
    case Result::AlreadyUndone: return Fail(which + " was already undone");
    case Result::Changed:
      return Fail(ChangedText(which, path, db, outcome.accounts, StoredClients(log, *run)));
    case Result::Failed: break;
  }
  return Fail(which + " not undone: " + outcome.error + "; nothing was removed");
}

}  // namespace t3xfer
