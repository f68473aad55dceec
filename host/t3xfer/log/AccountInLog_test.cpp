#include "log/AccountInLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace t3xfer {
namespace {

using kxwflat::LoggedClient;

// Blocks 1, 2, ... of a run: "s" stored under the next account (or "s=N" under account
// N), "k" skipped (took its account, not stored), "d" a duplicate rolled back, "u" not
// reached.
std::vector<LoggedClient> Blocks(const std::vector<std::string>& kinds, int64_t first) {
  std::vector<LoggedClient> blocks;
  int64_t next = first;
  for (const std::string& kind : kinds) {
    LoggedClient c;
    c.block = static_cast<int>(blocks.size()) + 1;
    if (kind[0] == 's') {
      c.status = "stored";
      c.account = kind.size() > 2 ? std::stoll(kind.substr(2)) : next;
      next = c.account + 1;
    } else if (kind == "u") {
      c.status = "skipped";
      c.reason = "stopped";
    } else {
      c.status = kind == "d" ? "duplicate" : "skipped";
      c.reason = kind == "d" ? "already converted as account 1 (run 1)" : "image too large";
      ++next;
    }
    blocks.push_back(c);
  }
  return blocks;
}

TEST(AccountInLog, TheBlockThatHadTheAccount) {
  struct Case {
    const char* what;
    std::vector<std::string> kinds;
    int64_t first;
    int64_t account;
    int block;  // 0: none
  };
  const Case cases[] = {
      {"stored under it", {"s", "s", "s"}, 10, 11, 2},
      {"skipped between stored blocks", {"s", "k", "s"}, 10, 11, 2},
      {"a duplicate rolled back", {"s", "d", "d", "s"}, 10, 12, 3},
      {"skipped first", {"k", "s"}, 10, 10, 1},
      {"skipped last", {"s", "s", "k"}, 10, 12, 3},
      {"not reached blocks take no account", {"s", "u", "u"}, 10, 11, 0},
      {"before the run's first account", {"k", "s"}, 10, 9, 0},
      {"after its last block", {"s", "k"}, 10, 12, 0},
      {"a first account below 1 numbers from 1", {"k", "s"}, 0, 1, 1},
      // A block failed before it took its number: the numbering the stored block after
      // it shows does not bear out the skipped block's, which is not named.
      {"numbering shifted", {"s", "k", "k", "s=12"}, 10, 11, 0},
      {"shifted, the stored block after it still found", {"s", "k", "k", "s=12"}, 10, 12, 4},
  };
  for (const Case& c : cases) {
    const auto found =
        BlockOfAccount(c.first, Blocks(c.kinds, c.first < 1 ? 1 : c.first), c.account, "stopped");
    EXPECT_EQ(found ? found->block : 0, c.block) << c.what;
  }
}

}  // namespace
}  // namespace t3xfer
