/*
 * Checks that a hold keeps messages from the sink until it is released. Receive stands as the sink
 * and appends to g_received, which both tests share, so each clears it first and puts the previous
 * sink back before its last look at it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Diagnostics.h"

#if !defined(KXW_RUN_ONE_THREAD)
#include <thread>
#endif

using namespace kx;

namespace {

std::vector<std::string> g_received;

void Receive(const char* text) { g_received.emplace_back(text); }

// A hold keeps each message whole (a long one too), gives them to the sink in order when
// released, and puts back the hold it replaced when it ends.
TEST(HeldDiagnostics, HoldsMessagesUntilReleased) {
  g_received.clear();
  const DiagnosticSink previous = SetDiagnosticSink(Receive);
  const std::string longText(2000, 'x');
  HeldDiagnostics outer;
  HeldDiagnostics inner;
  {
    const HoldDiagnostics holdOuter(&outer);
    Diagnostic("first %d\n", 1);
    {
      const HoldDiagnostics holdInner(&inner);
      Diagnostic("inner\n");
    }
    Diagnostic("%s\n", longText.c_str());
  }
  // No hold is in force here, so this message reaches the sink at once, ahead of those held
  // earlier.
  Diagnostic("after\n");
  EXPECT_EQ(g_received, std::vector<std::string>{"after\n"});
  g_received.clear();
  outer.Release();
  EXPECT_TRUE(outer.Empty());
  inner.Release();
  SetDiagnosticSink(previous);
  EXPECT_EQ(g_received, (std::vector<std::string>{"first 1\n", longText + "\n", "inner\n"}));
}

#if !defined(KXW_RUN_ONE_THREAD)
TEST(HeldDiagnostics, AHoldTakesTheMessagesOfItsOwnThreadOnly) {
  g_received.clear();
  const DiagnosticSink previous = SetDiagnosticSink(Receive);
  HeldDiagnostics held;
  {
    const HoldDiagnostics hold(&held);
    std::thread other([] { Diagnostic("other thread\n"); });
    // Joining before going on keeps the two threads from touching g_received at once and settles
    // the order checked below.
    other.join();
    Diagnostic("this thread\n");
  }
  EXPECT_EQ(g_received, std::vector<std::string>{"other thread\n"});
  held.Release();
  SetDiagnosticSink(previous);
  EXPECT_EQ(g_received, (std::vector<std::string>{"other thread\n", "this thread\n"}));
}
#endif

}  // namespace
