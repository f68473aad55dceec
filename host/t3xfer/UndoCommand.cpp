// t3xfer undo: removes, in one transaction, every client a conversion run stored, unless
// one of them was changed after the run.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Commands.h"
#include "kxwflat/ConversionLog.h"
#include "kxwflat/kxwflat.h"

namespace t3xfer {
namespace {

// Ascending accounts as ranges: "1-3, 7, 9-10".
std::string AccountRanges(const std::vector<int64_t>& accounts) {
  std::string text;
  for (size_t i = 0; i < accounts.size();) {
    // j runs to the last account of the consecutive stretch that starts at i. For 1, 2, 3, 7 it
    // stops at index 2, "1-3" is written and i moves on to index 3; a stretch of one gets no dash.
    size_t j = i;
    while (j + 1 < accounts.size() && accounts[j + 1] == accounts[j] + 1) ++j;
    text += (text.empty() ? "" : ", ") + std::to_string(accounts[i]);
    if (j > i) text += "-" + std::to_string(accounts[j]);
    i = j + 1;
  }
  return text;
}

}  // namespace

int RunUndo(const ParsedArgs& args) {
  auto run = ParseWholeNumber(args.positional[0], 1, INT64_MAX);
  if (!run) return UsageError("undo", "RUN needs a run number, not \"" + args.positional[0] + "\"");
  std::string path = args.Value("--db");
  if (!DatabasePathUsable(path)) return kExitFailed;
  // A database that is not there is not made by undo.
  std::error_code ec;
  // With an error code passed, exists returns false instead of throwing, so a path that cannot be
  // examined ends here too.
  if (!std::filesystem::exists(path, ec)) return Fail("\"" + path + "\" does not exist");
  CKxDb db(path.c_str(), KxDbMode::ReadWrite);
  if (!db.Ok()) return Fail(db.ErrorText());
  kxwflat::ConversionLog log(db);
  std::string which = "run " + std::to_string(*run);
  // The time passed is the present one, in seconds since 1970.
  kxwflat::UndoOutcome outcome = log.Undo(*run, static_cast<int64_t>(std::time(nullptr)));
  using Result = kxwflat::UndoOutcome::Result;
  // What outcome.accounts lists depends on the result: the removed clients after Undone, those
  // that block the undo after Changed.
  switch (outcome.result) {
    case Result::Undone:
      // The temporary string behind c_str() lives until the whole printf call has ended, so the
      // pointer stays valid while it is printed.
      std::printf("%s undone: %zu clients removed%s\n",
                  which.c_str(),
                  outcome.accounts.size(),
                  outcome.accounts.empty()
                      ? ""
                      : (" (accounts " + AccountRanges(outcome.accounts) + ")").c_str());
      return kExitOk;
    case Result::NoSuchRun:
      return Fail("no " + which + " in the conversion log of \"" + path + "\"");
    case Result::AlreadyUndone: return Fail(which + " was already undone");
    case Result::Changed:
      return Fail(which + " not undone: " + std::to_string(outcome.accounts.size()) +
                  " of its clients were changed after the run (accounts " +
                  AccountRanges(outcome.accounts) + "); nothing was removed");
    // Leaves the switch for the return below it, the one message that carries outcome.error.
    case Result::Failed: break;
  }
  return Fail(which + " not undone: " + outcome.error + "; nothing was removed");
}

}  // namespace t3xfer
