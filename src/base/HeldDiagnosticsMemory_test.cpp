// A hold whose memory runs out still tells the messages that come then (those of the
// shortage among them) in their order: this file's operator new fails on request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "base/Diagnostics.h"

namespace {
bool g_failNew = false;
}  // namespace

void* operator new(std::size_t size) {
  if (g_failNew) throw std::bad_alloc();
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

std::vector<std::string> g_received;

void Receive(const char* text) {
  const bool failing = g_failNew;
  g_failNew = false;  // the test's own record of what the sink got
  g_received.emplace_back(text);
  g_failNew = failing;
}

TEST(HeldDiagnostics, MessagesMadeWhenMemoryRunsOutAreStillToldInOrder) {
  const kx::DiagnosticSink previous = kx::SetDiagnosticSink(Receive);
  // Nearly the room a hold is made with: the next message needs more memory.
  const std::string filler(kx::HeldDiagnostics::kSpillSize - 30, 'x');
  const std::string longText(2 * kx::HeldDiagnostics::kSpillSize, 'y');
  kx::HeldDiagnostics held;
  {
    const kx::HoldDiagnostics hold(&held);
    kx::Diagnostic("first\n");
    kx::Diagnostic("%s\n", filler.c_str());
    g_failNew = true;
    kx::Diagnostic("Malloc error in pool\n");
    g_failNew = false;
    kx::Diagnostic("after\n");  // after the one that could not be kept, memory or not
    kx::Diagnostic("%s\n", longText.c_str());  // cut to the room that is left
  }
  held.Release();
  kx::SetDiagnosticSink(previous);
  ASSERT_EQ(g_received.size(), 5u);
  EXPECT_EQ(g_received[0], "first\n");
  EXPECT_EQ(g_received[1], filler + "\n");
  EXPECT_EQ(g_received[2], "Malloc error in pool\n");
  EXPECT_EQ(g_received[3], "after\n");
  EXPECT_EQ(g_received[4], longText.substr(0, g_received[4].size()));
  EXPECT_TRUE(held.Empty());
}

}  // namespace
