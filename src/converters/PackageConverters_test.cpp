/*
 * Checks the index from field numbers to extraction lines and the choice of a converter by type
 * code. The index tests use the real Fernwick converter, the sequences of both packages, and a
 * bare XferProg given a small sequence by hand. The selection tests pass type texts through the
 * package table and check both the returned XferType and the class of the object created, or the
 * message and null pointer for an unknown code.
 */
#include "converters/PackageConverters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CapturedDiagnostics.h"
#include "ExtractFixture.h"
#include "TableHash.h"
#include "converters/XFer3Fernwick.h"
#include "converters/XFer3Quillan.h"

using namespace kx;

namespace {

// Makes SetVersionTag callable from the tests on a converter that has no package's sequence or
// rules.
class SequenceOnly : public XferProg {
 public:
  using XferProg::SetVersionTag;
};

TEST(FieldIndex, FernwickSequenceMapsFieldsToLines) {
  XFer3Fernwick converter;
  EXPECT_STREQ(converter.VersionTag(), "V2024");
  EXPECT_EQ(converter.FieldLineNo(1), 1u);
  EXPECT_EQ(converter.FieldLineNo(1443), 1110u);
  EXPECT_EQ(converter.FieldLineNo(1444), 0u);
  EXPECT_EQ(converter.FieldLineNo(7000), 0u);
  EXPECT_EQ(converter.FieldLineNo(4), 0u);  // between 1 and the highest, not in the sequence
  EXPECT_EQ(converter.FieldLineNo(0), 0u);
  // The cast gives 4294967295, the largest index possible, which must be rejected by the range
  // check rather than wrap.
  EXPECT_EQ(converter.FieldLineNo(static_cast<uint32_t>(-1)), 0u);
}

// Each package's field sequence, line by line (the field of every line; 0 for a line whose
// field is read from a later line), as it was checked against the package's extraction
// files: a changed range shifts every field after it.
TEST(FieldIndex, EveryPackageKeepsItsSequence) {
  struct Case {
    int xferType;
    size_t lines;
    const char* hash;
  };
  // The line count is compared apart from the hash, so a failure shows whether lines were added or
  // lost or only their fields changed.
  for (const Case& c : {Case{kXferTypeFernwick, 1110, "3834abdc45541c6f"},
                        Case{kXferTypeQuillan, 1319, "6a9c6f4d6a8e0853"}}) {
    const std::vector<int>& fields = kxtest::FieldsInLineOrder(c.xferType);
    EXPECT_EQ(fields.size(), c.lines) << c.xferType;
    EXPECT_EQ(kxtest::TableHash(fields), c.hash) << c.xferType;
  }
}

TEST(FieldIndex, RepeatedFieldReadsFromItsLaterLineAndZeroCanBeListed) {
  SequenceOnly converter;
  const uint32_t sequence[] = {5, 0, 9, 5, 3};
  ASSERT_TRUE(converter.InitFieldSequence(sequence, 5));
  EXPECT_EQ(converter.HighestField(), 9u);
  EXPECT_EQ(converter.SequenceCount(), 5u);
  EXPECT_EQ(converter.FieldLineNo(5), 4u);
  EXPECT_EQ(converter.FieldLineNo(0), 2u);
  EXPECT_EQ(converter.FieldLineNo(3), 5u);
  EXPECT_EQ(converter.FieldLineNo(10), 0u);
}

TEST(FieldIndex, BaseHasEmptyTagNoIndexAndInertHooks) {
  SequenceOnly converter;
  EXPECT_STREQ(converter.VersionTag(), "");
  EXPECT_FALSE(converter.Ready());
  EXPECT_EQ(converter.FieldLineNo(1), 0u);
  char text[8] = "abc";
  EXPECT_FALSE(converter.FieldHook(1, text));
  EXPECT_STREQ(text, "abc");
  EXPECT_FALSE(converter.InitFieldSequence(nullptr, 0));
  // An overlong tag is cut to 127 characters instead of being refused.
  converter.SetVersionTag(std::string(300, 'x').c_str());
  EXPECT_EQ(std::string(converter.VersionTag()).size(), 127u);
}

TEST(SelectConverter, TypeCodeChoosesConverter) {
  struct Case {
    const char* type;
    int xferType;
  };
  // The code has to match only the beginning of the text, in any case, so "qLx" and "FW3x" still
  // select a converter.
  const Case cases[] = {
      {"QL V2024", kXferTypeQuillan},
      {"ql", kXferTypeQuillan},
      {"qLx", kXferTypeQuillan},
      {"FW3 V2024", kXferTypeFernwick},
      {"fw3", kXferTypeFernwick},
      {"FW3x", kXferTypeFernwick},
  };
  for (const Case& c : cases) {
    XferProg* converter = nullptr;
    EXPECT_EQ(SelectConverter(PackageConverters(), c.type, &converter), c.xferType) << c.type;
    ASSERT_NE(converter, nullptr);
    if (c.xferType == kXferTypeQuillan) {
      EXPECT_NE(dynamic_cast<XFer3Quillan*>(converter), nullptr) << c.type;
    } else {
      EXPECT_NE(dynamic_cast<XFer3Fernwick*>(converter), nullptr) << c.type;
    }
    // The caller owns the converter that SelectConverter creates.
    delete converter;
  }
}

TEST(SelectConverter, UnknownTypeIsReportedNotFatal) {
  // "FW" and "Q" are only beginnings of known codes; the full code must be present to match.
  for (const char* type : {"FW", "FW4", "Q", "", "XX3"}) {
    // Starts as a non-null value that is never dereferenced, so the later null check proves that
    // the call itself cleared the pointer.
    XferProg* converter = reinterpret_cast<XferProg*>(1);
    kxtest::CapturedDiagnostics diagnostics;
    EXPECT_EQ(SelectConverter(PackageConverters(), type, &converter), 0);
    EXPECT_EQ(diagnostics.Take(), "Unknown conversion type >" + std::string(type) + "<\n");
    EXPECT_EQ(converter, nullptr);
  }
}

}  // namespace
