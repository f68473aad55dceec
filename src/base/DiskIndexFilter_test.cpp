// The index's filter grows with the keys it holds and is set again from the keys in
// memory and on file: no key held is ever passed over.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/DiskIndex.h"

using namespace kx;

namespace {

std::FILE* NoFile() { return nullptr; }

TEST(DiskIndexFilter, GrowsWithTheKeysAndKeepsEveryKey) {
  struct Case {
    const char* name;
    size_t recentSlots;
    TemporaryFiles files;
    int keys;
    size_t bits;  // the filter's bits after the keys
  };
  constexpr size_t kMin = DiskIndex::kMinFilterBits;
  for (const Case& c :
       {Case{"few keys", 16, {}, 1000, kMin},
        Case{"the last key before it grows", 16, {}, 65536, kMin},
        Case{"keys in many runs", 16, {}, 65537, 2 * kMin},
        Case{"keys in the default table and runs", DiskIndex::kRecentSlots, {}, 140000, 4 * kMin},
        Case{"keys in memory only", 16, TemporaryFiles{NoFile, nullptr}, 70000, 2 * kMin}}) {
    DiskIndex index(c.recentSlots, c.files);
    for (int i = 0; i < c.keys; ++i)
      ASSERT_TRUE(index.Add("key" + std::to_string(i), std::to_string(i))) << c.name << " " << i;
    EXPECT_EQ(index.FilterBits(), c.bits) << c.name;
    std::string payload;
    for (int i = 0; i < c.keys; ++i) {
      ASSERT_TRUE(index.Find("key" + std::to_string(i), &payload)) << c.name << " " << i;
      ASSERT_EQ(payload, std::to_string(i)) << c.name << " " << i;
      ASSERT_FALSE(index.Add("key" + std::to_string(i), "later")) << c.name << " " << i;
      ASSERT_FALSE(index.Find("other" + std::to_string(i), &payload)) << c.name << " " << i;
    }
  }
}

}  // namespace
