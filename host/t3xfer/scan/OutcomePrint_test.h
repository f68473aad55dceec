// Test support: a block's outcome and its source fields printed field by field when an
// assertion on them fails (googletest finds PrintTo beside the type).
#ifndef T3XFER_OUTCOMEPRINT_TEST_H
#define T3XFER_OUTCOMEPRINT_TEST_H

#include <gtest/gtest.h>

#include <ostream>

#include "scan/BlockOutcome.h"
#include "scan/SourceField.h"

namespace t3xfer {

inline void PrintTo(const SourceField& field, std::ostream* os) {
  *os << "{field " << field.field << ", line " << field.line << ", "
      << testing::PrintToString(field.text) << "}";
}

inline void PrintTo(const BlockOutcome& outcome, std::ostream* os) {
  *os << "{block " << outcome.block << ", account " << outcome.account << ", source account "
      << testing::PrintToString(outcome.sourceAccount) << ", name "
      << testing::PrintToString(outcome.name) << ", year " << outcome.year << ", "
      << StatusWord(outcome.status) << ", reason " << testing::PrintToString(outcome.reason)
      << ", lines " << testing::PrintToString(outcome.lines) << ", unread "
      << testing::PrintToString(outcome.unread) << "}";
}

}  // namespace t3xfer

#endif
