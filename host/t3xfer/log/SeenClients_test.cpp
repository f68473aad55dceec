#include "log/SeenClients.h"

#include <gtest/gtest.h>

#include <string>

namespace t3xfer {
namespace {

// Past several growths of the filter: every client noted is held, in every set it went
// into, and few that were not noted pass for held.
TEST(SeenClients, HoldsEveryClientNotedAndRulesOutMostOthers) {
  constexpr int kClients = 300000;
  SeenClients seen;
  EXPECT_FALSE(seen.MayHold("A1", 2024));
  for (int i = 0; i < kClients; ++i) seen.Note("A" + std::to_string(i), 2024);
  int missed = 0;
  for (int i = 0; i < kClients; ++i) missed += seen.MayHold("A" + std::to_string(i), 2024) ? 0 : 1;
  EXPECT_EQ(missed, 0);
  int passed = 0;
  for (int i = 0; i < kClients; ++i) {
    passed += seen.MayHold("B" + std::to_string(i), 2024) ? 1 : 0;
    passed += seen.MayHold("A" + std::to_string(i), 2023) ? 1 : 0;  // another year n
  }
  EXPECT_LT(passed, 2 * kClients / 50) << passed << " of " << 2 * kClients;
}

}  // namespace
}  // namespace t3xfer
