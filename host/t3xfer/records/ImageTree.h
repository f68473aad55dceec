// Decoding of a client image (a flat sequence of items: uint16 keyword, NUL-terminated
// text; the host's layout, kxwhost::ImageItem) into the tree it encodes: Columns and the
// sub-Columns nested in them, each framed by its begin and end items, and alternative
// values attached to the item before them. Used by `t3xfer show`; rendering as an
// indented text or as JSON.
#ifndef T3XFER_IMAGETREE_H
#define T3XFER_IMAGETREE_H

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace t3xfer {

struct ImageNode {
  enum class Kind { Item, Column, SubColumn };
  Kind kind = Kind::Item;
  int keyword = 0;   // Item: its keyword; Column, SubColumn: the marker keyword
  std::string text;  // Item: its text; Column, SubColumn: the marker's text (a group keyword)
  std::vector<std::pair<int, std::string>> alternatives;  // Item: (key, text)
  std::vector<ImageNode> children;                        // Column, SubColumn
  bool closed = false;                                    // Column, SubColumn: end marker seen
};

// Columns and sub-Columns open at once, at most. A stored image nests a few levels; a
// deeper one is damaged, and bounding it keeps the rendering's recursion and indentation
// (so the output, linear in the image size) small whatever the bytes are.
constexpr size_t kMaxImageNesting = 32;

struct ImageTree {
  std::vector<ImageNode> nodes;
  size_t items = 0;     // items decoded
  std::string problem;  // empty, or where decoding stopped
};

// Decodes count bytes of a client image. Stops at a damaged item, or at a Column nested
// deeper than kMaxImageNesting, and says where in `problem`; what came before is kept.
ImageTree DecodeImage(const unsigned char* bytes, size_t count);

// Display names by keyword, for labels (may be empty).
using KeywordNames = std::map<int, std::string>;

// How a text of the image (an item's text, a keyword's display name) is written into the
// indented lines; null keeps it as it is.
using TextForm = std::string (*)(std::string_view text);

// The tree as indented lines, each level two blanks deeper than indent; every text of
// the image in the form textForm gives (the lines themselves are ASCII).
std::string RenderImageText(const ImageTree& tree, const KeywordNames& names, int indent,
                            TextForm textForm = nullptr);
// The tree as a JSON array of nodes.
std::string RenderImageJson(const ImageTree& tree, const KeywordNames& names);

}  // namespace t3xfer

#endif
