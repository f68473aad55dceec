/*
 * Finds which client block of a logged run took an account number and words the answer.
 * AccountInLog walks the runs from the last listed to the first and lets BlockOfAccount replay
 * each run's numbering over its blocks; the first run that yields a block decides the sentence.
 */
#include "log/AccountInLog.h"

#include "scan/BlockOutcome.h"
#include "texts/DisplayText.h"
#include "texts/LocalTime.h"

namespace t3xfer {
namespace {

// The first line of a logged reason: why the block was not stored, without the library's
// lines that follow it.
std::string Why(const std::string& reason) { return reason.substr(0, reason.find('\n')); }

}  // namespace

std::optional<kxwflat::LoggedClient> BlockOfAccount(
    int64_t firstAccount, const std::vector<kxwflat::LoggedClient>& blocks, int64_t account,
    const std::string& notReached) {
  // Accounts on record go first, since the replay can miss them: with first account 10 and blocks
  // stored 10, skipped, skipped, stored 12, it guesses the third block for 12, then drops it at
  // the fourth.
  for (const kxwflat::LoggedClient& block : blocks) {
    if (block.status == StatusWord(BlockStatus::Stored) && block.account == account) return block;
  }
  std::optional<kxwflat::LoggedClient> numbered;
  int64_t next = firstAccount < 1 ? 1 : firstAccount;  // the library numbers from 1
  for (const kxwflat::LoggedClient& block : blocks) {
    if (block.status == StatusWord(BlockStatus::Stored)) {
      // A stored block confirms the numbering up to it, or shows it shifted.
      if (block.account != next) numbered.reset();
      // The guess has held up to here: after stored 10 and skipped, next is 12, so a block stored
      // under 12 confirms the skipped one for 11.
      if (numbered) return numbered;
      next = block.account + 1;
      continue;
    }
    // Counting an unreached block would shift the number of each block after it.
    if (block.reason == notReached) continue;
    if (next == account) numbered = block;
    ++next;
  }
  // With no stored block after it, the guess stands unconfirmed: stored 10, stored 11, skipped
  // gives the third block for 12.
  return numbered;
}

std::string LoggedClientName(const kxwflat::LoggedClient& client) {
  std::string name = InDisplayCharset(client.sourceAccount);
  if (!client.name.empty()) name += (name.empty() ? "" : ", ") + InDisplayCharset(client.name);
  return name;
}

std::string AccountInLog(CKxDb& db, int64_t account) {
  kxwflat::ConversionLog log(db);
  std::vector<kxwflat::LoggedRun> runs;
  if (!log.ListRuns(&runs)) return "";
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    if (run->firstAccount > account) continue;
    std::vector<kxwflat::LoggedClient> blocks;
    // A failed read ends the search, so an older run is not named in place of this one.
    if (!log.RunClients(run->run, &blocks)) return "";
    const std::optional<kxwflat::LoggedClient> block =
        BlockOfAccount(run->firstAccount, blocks, account, kReasonStopped);
    if (!block) continue;
    const std::string name = LoggedClientName(*block);
    const std::string which = "client block " + std::to_string(block->block) + " of run " +
                              std::to_string(run->run) + (name.empty() ? "" : " (" + name + ")");
    const std::string start = "account " + std::to_string(account);
    if (block->status != StatusWord(BlockStatus::Stored))
      return start + " went to " + which + ", which was not stored: " + Why(block->reason);
    if (run->undone)
      return start + " held " + which + ", removed when the run was undone on " +
             LocalDate(*run->undone);
    return start + " held " + which + ", removed from the database after the run";
  }
  return "";
}

}  // namespace t3xfer
