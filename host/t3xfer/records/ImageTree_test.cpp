/*
 * Builds client images in memory from keyword and text pairs, decodes them and compares the tree,
 * the item count and the problem text with exact expectations. One test follows a well-formed
 * image through to both renderings; the others feed unbalanced, cut and very deeply nested images
 * and check what is kept. The tests share the builder but no mutable state, so they can run in any
 * order.
 */
#include "records/ImageTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kxwhost/Formats.h"

namespace t3xfer {
namespace {

using testing::HasSubstr;

using namespace kxwhost::ImageItem;

// A client image from (keyword, text) items.
std::vector<unsigned char> Image(const std::vector<std::pair<int, std::string>>& items) {
  std::vector<unsigned char> bytes;
  // Items go in exactly as listed, with no check that begins and ends match, which lets the tests
  // build damaged images too.
  for (const auto& [keyword, text] : items) kxwhost::AppendImageItem(&bytes, keyword, text);
  return bytes;
}

const std::vector<std::pair<int, std::string>> kSample = {
    {kColumnBegin, "30268"},
    {30268, "1"},
    {30272, "123.45^"},
    {kAlternativeBase + 2, "100.00^"},
    {30280, "x"},
    {kSubColumnBegin, "30268"},
    {30013, "Ann"},
    {kSubColumnEnd, ""},
    {kColumnEnd, ""},
    {30001, "abc"},
};

TEST(ImageTreeTest, DecodesColumnsSubColumnsAndAlternatives) {
  std::vector<unsigned char> bytes = Image(kSample);
  ImageTree tree = DecodeImage(bytes.data(), bytes.size());
  EXPECT_TRUE(tree.problem.empty());
  // Markers and alternatives count as items although they add no node of their own: ten items here
  // give only two top-level nodes.
  EXPECT_EQ(tree.items, kSample.size());
  ASSERT_EQ(tree.nodes.size(), 2u);
  const ImageNode& column = tree.nodes[0];
  EXPECT_EQ(column.kind, ImageNode::Kind::Column);
  EXPECT_TRUE(column.closed);
  ASSERT_EQ(column.children.size(), 4u);
  // The key is the keyword less kAlternativeBase, and the alternative hangs on 30272, so 30280
  // stays the third child and the sub-Column the fourth.
  EXPECT_EQ(column.children[1].alternatives,
            (std::vector<std::pair<int, std::string>>{{2, "100.00^"}}));
  EXPECT_EQ(column.children[3].kind, ImageNode::Kind::SubColumn);
  EXPECT_EQ(column.children[3].children[0].text, "Ann");
  EXPECT_EQ(tree.nodes[1].keyword, 30001);

  KeywordNames names = {{30268, "Beneficiary"}, {30272, "Amount"}};
  EXPECT_EQ(RenderImageText(tree, names, 0),
            "Column 30268 Beneficiary\n"
            "  30268 Beneficiary: \"1\"\n"
            "  30272 Amount: \"123.45^\"\n"
            "    alternative 2: \"100.00^\"\n"
            "  30280: \"x\"\n"
            "  sub-Column of 30268\n"
            "    30013: \"Ann\"\n"
            "  end of sub-Column\n"
            "end of Column\n"
            "30001: \"abc\"\n");
  // An end marker shows only as "closed":true, and "name" is left out for a keyword that names
  // lacks, such as 30280.
  EXPECT_EQ(
      RenderImageJson(tree, names),
      "[{\"column\":\"30268\",\"closed\":true,\"items\":["
      "{\"keyword\":30268,\"name\":\"Beneficiary\",\"text\":\"1\"},"
      "{\"keyword\":30272,\"name\":\"Amount\",\"text\":\"123.45^\",\"alternatives\":[{\"key\":2,\"text\":\"100.00^\"}]},"
      "{\"keyword\":30280,\"text\":\"x\"},"
      "{\"sub_column\":\"30268\",\"closed\":true,\"items\":[{\"keyword\":30013,\"text\":\"Ann\"}]}]},"
      "{\"keyword\":30001,\"text\":\"abc\"}]");
}

TEST(ImageTreeTest, DamagedOrUnbalancedImagesStillDecode) {
  // A stray end marker and an alternative with no item before it are plain items.
  std::vector<unsigned char> bytes =
      Image({{kAlternativeBase + 2, "5"}, {kColumnEnd, ""}, {kColumnBegin, "30100"}, {30100, "a"}});
  ImageTree tree = DecodeImage(bytes.data(), bytes.size());
  // Four items give three nodes, because 30100 goes into the Column left open. The check is an
  // ASSERT since the lines below index the nodes.
  ASSERT_EQ(tree.nodes.size(), 3u);
  EXPECT_EQ(tree.nodes[0].keyword, kAlternativeBase + 2);
  EXPECT_EQ(tree.nodes[1].keyword, kColumnEnd);
  EXPECT_FALSE(tree.nodes[2].closed);
  EXPECT_THAT(RenderImageText(tree, {}, 0), HasSubstr("(no end marker)"));

  std::vector<unsigned char> cut = Image({{30001, "abc"}});
  cut.pop_back();  // the text loses its NUL
  tree = DecodeImage(cut.data(), cut.size());
  EXPECT_TRUE(tree.nodes.empty());
  // The offset is where the damaged item starts, not where its NUL is missing.
  EXPECT_EQ(tree.problem, "the text of the item at byte 0 is not terminated");
  std::vector<unsigned char> half = Image({{30001, ""}});
  half.push_back(0x31);  // one byte of a further keyword
  tree = DecodeImage(half.data(), half.size());
  EXPECT_EQ(tree.nodes.size(), 1u);
  // The whole item takes 3 bytes (keyword 2, empty text 1), so the lone byte after it is at offset
  // 3.
  EXPECT_EQ(tree.problem, "the image ends inside an item at byte 3");
}

// A damaged image of about 18,000 Columns and sub-Columns each opened inside the one
// before and closed again: decoding stops at the nesting bound with a note, keeping what
// came before, and both renderings stay linear in the image's size.
TEST(ImageTreeTest, DeepNestingStopsAtTheBoundAndRendersLinearly) {
  constexpr int kDepth = 18000;
  std::vector<std::pair<int, std::string>> items;
  for (int i = 0; i < kDepth; ++i)
    items.emplace_back(i % 2 == 0 ? kColumnBegin : kSubColumnBegin, "30268");
  items.emplace_back(30001, "abc");
  // Counting down closes the innermost level first, and the same parity test pairs each end with
  // its begin.
  for (int i = kDepth - 1; i >= 0; --i)
    items.emplace_back(i % 2 == 0 ? kColumnEnd : kSubColumnEnd, "");
  std::vector<unsigned char> bytes = Image(items);

  ImageTree tree = DecodeImage(bytes.data(), bytes.size());
  // The opening item that would exceed the bound is not counted.
  EXPECT_EQ(tree.items, kMaxImageNesting);
  const size_t stop = kMaxImageNesting * 8;  // each opening item takes 8 bytes
  EXPECT_EQ(tree.problem,
            "the Column at byte " + std::to_string(stop) + " would be nested deeper than " +
                std::to_string(kMaxImageNesting) + " levels; the rest of the image is not shown");
  // Follows the single chain of first children down; no level is closed, as decoding stopped
  // before any end marker.
  size_t depth = 0;
  for (const std::vector<ImageNode>* level = &tree.nodes; !level->empty();
       level = &level->front().children) {
    ASSERT_EQ(level->size(), 1u);
    EXPECT_FALSE(level->front().closed);
    ++depth;
  }
  EXPECT_EQ(depth, kMaxImageNesting);

  std::string text = RenderImageText(tree, {}, 2);
  EXPECT_THAT(text, HasSubstr("(" + tree.problem + ")"));
  // Without the bound, two blanks more per level over 18,000 levels would come to some 324 million
  // blanks, against an image of about 198,000 bytes.
  EXPECT_LT(text.size(), 2 * bytes.size());
  EXPECT_LT(RenderImageJson(tree, {}).size(), 2 * bytes.size());
}

}  // namespace
}  // namespace t3xfer
