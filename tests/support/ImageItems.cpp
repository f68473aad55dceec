/*
 * Walks an image's bytes by offset and a listing's text by line, and gives both as ImageItem
 * vectors that == can compare.
 */
#include "ImageItems.h"

#include <cstdlib>
#include <fstream>

#include "kxwhost/Formats.h"

namespace kxtest {

std::vector<ImageItem> DecodeImageItems(const std::vector<unsigned char>& image) {
  std::vector<ImageItem> items;
  size_t at = 0;
  // A tail too short for a keyword is dropped; a last text without its NUL runs to the end of the
  // image and is kept.
  while (at + kxwhost::ImageItem::kKeywordSize <= image.size()) {
    ImageItem item{kxwhost::GetLE16(image.data(), at), {}};
    for (at += kxwhost::ImageItem::kKeywordSize; at < image.size() && image[at] != 0; ++at)
      item.text += static_cast<char>(image[at]);
    ++at;  // the NUL
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<ImageItem> ReadItemListing(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<ImageItem> items;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    ImageItem item{std::atoi(line.substr(0, tab).c_str()), {}};
    for (size_t i = tab + 1; i < line.size(); ++i) {
      // An escape is four characters: \x41 appends 'A', and the 3 added here plus the loop's ++i
      // step over it.
      if (line.compare(i, 2, "\\x") == 0 && i + 4 <= line.size()) {
        item.text += static_cast<char>(std::strtol(line.substr(i + 2, 2).c_str(), nullptr, 16));
        i += 3;
      } else {
        item.text += line[i];
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace kxtest
