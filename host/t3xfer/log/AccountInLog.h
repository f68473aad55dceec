// What the conversion log tells of an account number that holds no client: the client
// block that was stored under it (since removed, or taken back by undo), or the block
// that took the number and was not stored (image too large, refused account, store
// failure, a duplicate rolled back). `show` says so instead of only "no client".
#ifndef T3XFER_ACCOUNTINLOG_H
#define T3XFER_ACCOUNTINLOG_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kxwflat/ConversionLog.h"
#include "kxwflat/kxwflat.h"

namespace t3xfer {

// The block of a run that had the account: the one stored under it, else the one the
// numbering gave it. Every block the library converts takes the next account number,
// from the run's first account on, whether it is then stored or not; a block the run did
// not reach (reason notReached) takes none. A block is named only where the numbering is
// borne out by the stored blocks after it (a block that failed before taking its number
// would shift the rest); nothing when the run did not give the account.
std::optional<kxwflat::LoggedClient> BlockOfAccount(
    int64_t firstAccount, const std::vector<kxwflat::LoggedClient>& blocks, int64_t account,
    const std::string& notReached);

// The sentence on the account from the log of db, latest run first: "account 42 went to
// client block 6 of run 3 (WILSON404, Estate of Mary Wilson), which was not stored: image
// too large"; "" when the log tells nothing of it. Texts in the display's character set
// (InDisplayCharset).
std::string AccountInLog(CKxDb& db, int64_t account);

// "WILSON404, Estate of Mary Wilson": the source account and the name the log holds, the
// parts there are, in the display's character set; "" for neither.
std::string LoggedClientName(const kxwflat::LoggedClient& client);

}  // namespace t3xfer

#endif
