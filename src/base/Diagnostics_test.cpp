#include "base/Diagnostics.h"

#include <gtest/gtest.h>

#include <string>

#include "CapturedOutput.h"

using namespace kx;

namespace {

std::string g_messages;

void Collect(const char* text) { g_messages += text; }

// A sink of the test's own receives every message whole, formatted as printf would.
TEST(Diagnostics, ASinkInPlaceReceivesTheFormattedMessages) {
  g_messages.clear();
  const DiagnosticSink previous = SetDiagnosticSink(Collect);
  Diagnostic("Read %d account numbers from old check point file\n", 3);
  // 2000 characters do not fit the 512-byte stack buffer, so this message takes the allocating
  // path and must still arrive whole.
  const std::string longPath(2000, 'p');
  Diagnostic("Couldn't open file %s\n", longPath.c_str());
  EXPECT_EQ(SetDiagnosticSink(previous), Collect);
  EXPECT_EQ(
      g_messages,
      "Read 3 account numbers from old check point file\nCouldn't open file " + longPath + "\n");
}

TEST(Diagnostics, TheDefaultWritesToStandardOutput) {
  const DiagnosticSink previous = SetDiagnosticSink(nullptr);
  kxtest::CapturedOutput output(kxtest::kStandardOutput);
  Diagnostic("Invalid FieldNum %d in RawField CLT_FIELD_IDX_SIZE=%d\n", -1, 7000);
  EXPECT_EQ(output.Stop(), "Invalid FieldNum -1 in RawField CLT_FIELD_IDX_SIZE=7000\n");
  SetDiagnosticSink(previous);
}

TEST(Diagnostics, PrintErrorWritesAnErrorLine) {
  g_messages.clear();
  const DiagnosticSink previous = SetDiagnosticSink(Collect);
  PrintError("bad");
  SetDiagnosticSink(previous);
  EXPECT_EQ(g_messages, "\nERROR bad \n");
}

}  // namespace
