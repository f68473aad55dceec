/*
 * Matches a block against clients stored earlier and builds the texts about the match.
 * RunsThatStored boils the run list down to limits that tell a caller which lookups cannot
 * succeed; FindInLog does the lookups, and the EarlierMatch it returns feeds the text functions.
 */
#include "log/AlreadyConverted.h"

#include <vector>

#include "scan/ExtractScan.h"

namespace t3xfer {

StoringRuns RunsThatStored(kxwflat::ConversionLog& log, const std::string& fileSha256,
                           const std::string& packageCode) {
  StoringRuns stored;
  std::vector<kxwflat::LoggedRun> runs;
  if (!log.ListRuns(&runs)) return stored;
  bool sameFile = false;
  // Cleared only once the runs are read, because the default true must survive a failed read.
  stored.samePackage = false;
  for (const kxwflat::LoggedRun& run : runs) {
    if (run.stored == 0 || run.undone) continue;
    if (run.fileSha256 == fileSha256) sameFile = true;
    if (TypeCodeOf(run.package) == packageCode) stored.samePackage = true;
  }
  int last = 0;
  // If LastStoredBlock fails, the limit keeps its default INT_MAX and rules out no block.
  if (!sameFile) {
    stored.lastSameFileBlock = 0;
  } else if (log.LastStoredBlock(fileSha256, &last)) {
    stored.lastSameFileBlock = last;
  }
  return stored;
}

EarlierMatch FindInLog(kxwflat::ConversionLog& log, const std::string& fileSha256,
                       const std::string& packageCode, int block, const std::string& sourceAccount,
                       int year, const std::string& name) {
  EarlierMatch match;
  kxwflat::Converted found;
  // Reads found by reference, so it must be called right after the lookup that filled it.
  const auto matched = [&](EarlierRule rule) {
    match.rule = rule;
    match.account = static_cast<long>(found.account);
    match.name = found.name;
    match.where = ByRun(found.run);
    return match;
  };
  // A match with run 0 counts as none here, and the search goes on to the client rule.
  if (!fileSha256.empty() && log.FindSameBlock(fileSha256, block, &found) && found.run != 0)
    return matched(EarlierRule::SameBlock);
  if (packageCode.empty() || !log.FindSameClient(packageCode, sourceAccount, year, name, &found) ||
      found.run == 0) {
    return match;
  }
  // The lookup can return a client of another name: "Wilson" found for a block named "Wilson
  // Family" gives SameAccount, which Duplicate() does not count.
  return matched(found.name == name ? EarlierRule::SameClient : EarlierRule::SameAccount);
}

std::string ByRun(long long run) { return "run " + std::to_string(run); }

std::string ByBlockOfThisFile(int block) {
  return "block " + std::to_string(block) + " of this file";
}

std::string DuplicateReason(const EarlierMatch& match) {
  // Every rule but SameBlock reads as "same client" here, so the match passed in should be a
  // duplicate.
  const char* rule =
      match.rule == EarlierRule::SameBlock ? "same block of the same file" : "same client";
  return "already converted as account " + std::to_string(match.account) + " (" + rule + ", " +
         match.where + ")";
}

std::string StoredAgainWarning(const EarlierMatch& match) {
  return DuplicateReason(match) + ": stored again because duplicates are allowed";
}

std::string SameAccountWarning(const std::string& sourceAccount, const EarlierMatch& match) {
  return "source account " + sourceAccount + " is also account " + std::to_string(match.account) +
         " (" + match.name + "), stored by " + match.where;
}

}  // namespace t3xfer
