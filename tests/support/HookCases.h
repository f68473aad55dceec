// Test cases for the converters' field hooks: a small client block, the field read
// through GetField (and so through the hook), and the text it must read as.
#ifndef KX_TESTS_HOOKCASES_H
#define KX_TESTS_HOOKCASES_H

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "ExtractFixture.h"
#include "extract/FieldAccess.h"
#include "extract/XferProg.h"

namespace kxtest {

using namespace kx;

struct HookCase {
  int field;
  FieldMap client;
  std::string expected;
};

// Loads each case's client for the converter of xferType and checks the field's text.
inline void ExpectHookCases(int xferType, std::span<const HookCase> cases) {
  for (const HookCase& c : cases) {
    LoadedClient client(xferType, c.client);
    ASSERT_TRUE(client.ok());
    char text[kGetFieldBufferSize];
    GetField(c.field, text);
    EXPECT_EQ(std::string(text), c.expected) << "field " << c.field;
  }
}

// The field numbers, of 0 to 7100 and a few negative ones, the hook answers true for when
// asked without a text.
inline std::vector<int> HookFields(XferProg& converter) {
  std::vector<int> fields;
  for (int field = -3; field <= 7100; ++field) {
    if (converter.FieldHook(field, nullptr)) fields.push_back(field);
  }
  return fields;
}

// Fields without a rule answer false and keep their text; the same answer comes with
// and without a text.
inline void ExpectUnruledFieldsUntouched(XferProg& converter) {
  for (int field = -3; field <= 7100; ++field) {
    if (converter.FieldHook(field, nullptr)) continue;
    char text[kGetFieldBufferSize] = "Some text 12";
    ASSERT_FALSE(converter.FieldHook(field, text)) << field;
    ASSERT_STREQ(text, "Some text 12") << field;
  }
}

}  // namespace kxtest

#endif
