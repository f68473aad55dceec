// Client images as lists of items, for tests that compare images item by item: decoding
// the bytes of an image, and reading the item listings of tests/e2e/images that record
// what the shipped samples store.
#ifndef KX_TESTS_IMAGEITEMS_H
#define KX_TESTS_IMAGEITEMS_H

#include <string>
#include <vector>

namespace kxtest {

// One item of a client image: keyword and text.
struct ImageItem {
  int keyword;
  std::string text;
  bool operator==(const ImageItem&) const = default;
};

// Decodes a client image: a little-endian 16-bit keyword, then a NUL-terminated text,
// item after item.
std::vector<ImageItem> DecodeImageItems(const std::vector<unsigned char>& image);
// Reads an item listing: one item a line, keyword, a tab and the text, bytes outside
// printable ASCII written \xHH; empty lines and '#' lines are skipped.
std::vector<ImageItem> ReadItemListing(const std::string& path);

}  // namespace kxtest

#endif
