// Whether a client block was converted before, and the words that say by which rule:
//   the same block: a run of a file with the same SHA-256 stored the block at the same
//     position, whatever its fields (so that running a file again after an interruption
//     stores exactly the blocks that are missing, also those without a source account);
//   the same client: a client of the same package was stored with the same source
//     account (not empty), year n and name.
// A client of the same package, source account and year n with another name is not the
// same client: it is stored, with a warning that names the other.
#ifndef T3XFER_ALREADYCONVERTED_H
#define T3XFER_ALREADYCONVERTED_H

#include <climits>
#include <string>

#include "kxwflat/ConversionLog.h"

namespace t3xfer {

enum class EarlierRule {
  None,         // not converted before
  SameBlock,    // already converted: the same block of the same file
  SameClient,   // already converted: the same client
  SameAccount,  // not a duplicate: the same source account and year, another name
};

// The earlier client a block matched.
struct EarlierMatch {
  EarlierRule rule = EarlierRule::None;
  long account = 0;   // its account
  std::string name;   // the name it was stored with
  std::string where;  // what stored it: "run 3", "block 2 of this file"

  bool Duplicate() const {
    return rule == EarlierRule::SameBlock || rule == EarlierRule::SameClient;
  }
  bool operator==(const EarlierMatch&) const = default;
};

// Which rules can find an earlier client in a conversion log at all: up to which block
// runs not undone of a file with this digest stored clients, and whether one of this
// package (type code) did. When the log cannot be read, every block is looked up.
struct StoringRuns {
  int lastSameFileBlock = INT_MAX;  // 0: no block of the file was stored
  bool samePackage = true;
};
StoringRuns RunsThatStored(kxwflat::ConversionLog& log, const std::string& fileSha256,
                           const std::string& packageCode);

// Looks a block up in the log: the earliest client stored from the same block of the
// file with digest fileSha256 (not looked for when ""), else the earliest of the package
// packageCode (not looked for when "") with its source account and year n, the same
// client when its name is the block's too. A failed read finds nothing.
EarlierMatch FindInLog(kxwflat::ConversionLog& log, const std::string& fileSha256,
                       const std::string& packageCode, int block, const std::string& sourceAccount,
                       int year, const std::string& name);

// "run R", and "block K of this file" (an earlier block of a dry run), for where.
std::string ByRun(long long run);
std::string ByBlockOfThisFile(int block);

// The reason a duplicate is not stored: "already converted as account N (same block of
// the same file, run R)" or "already converted as account N (same client, run R)".
std::string DuplicateReason(const EarlierMatch& match);
// The warning of a duplicate stored when duplicates are allowed: the reason, then
// ": stored again because duplicates are allowed".
std::string StoredAgainWarning(const EarlierMatch& match);
// The warning of a client stored beside another of its source account:
// "source account S is also account N (NAME), stored by run R".
std::string SameAccountWarning(const std::string& sourceAccount, const EarlierMatch& match);

}  // namespace t3xfer

#endif
