// The client images of the shipped samples, built without a database: item by item the
// listings that the end-to-end tests compare with the stored images. Built the same way
// on every platform, so that the Windows DLL is shown to store the same bytes.
#include "storage/ClientImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ExtractFixture.h"
#include "ImageItems.h"
#include "MappingFixture.h"
#include "extract/Reader.h"
#include "model/FixedRecord.h"

using namespace kx;

namespace {

using Item = kxtest::ImageItem;

class SampleImages : public testing::Test {
 protected:
  ~SampleImages() override { CloseXfer(); }

  // The image of block `block` (from 1) of a sample.
  std::vector<Item> Image(const std::string& sample, int block) {
    EXPECT_EQ(kxtest::OpenExtractFile(std::string(KXW_SAMPLES) + "/" + sample), kXferLdrOpened);
    for (int i = 0; i < block; ++i) EXPECT_TRUE(LoadClient());
    std::vector<unsigned char> record(kxwhost::FixedRec::kSize);
    FixedRecord fixed(record.data());
    fixed.Reset();
    ClientImage image;
    EXPECT_TRUE(BuildClientImage(keywords_.table(), &fixed, &image));
    return kxtest::DecodeImageItems(image.bytes);
  }

  kxtest::TestKeywords keywords_{kxtest::ReadKeywordTsv(KXW_SAMPLE_KEYWORDS)};
};

TEST_F(SampleImages, QuebecTrustsItemByItem) {
  struct Case {
    const char* sample;
    int block;
    const char* listing;
  };
  for (const Case& c : {Case{"fernwick.xtr", 3, "fernwick_quebec_trust.items"},
                        Case{"quillan.xtr", 3, "quillan_quebec_trust.items"}}) {
    SCOPED_TRACE(c.listing);
    const std::vector<Item> expected =
        kxtest::ReadItemListing(std::string(KXW_IMAGES) + "/" + c.listing);
    const std::vector<Item> image = Image(c.sample, c.block);
    ASSERT_FALSE(expected.empty());
    for (size_t i = 0; i < std::min(expected.size(), image.size()); ++i) {
      ASSERT_EQ(image[i], expected[i])
          << "item " << i << ": keyword " << image[i].keyword << " text " << image[i].text
          << ", expected keyword " << expected[i].keyword << " text " << expected[i].text;
    }
    EXPECT_EQ(image.size(), expected.size());
    CloseXfer();
  }
}

}  // namespace
