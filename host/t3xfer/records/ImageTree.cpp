// Client image decoding and rendering.
#include "records/ImageTree.h"

#include <cstdint>
#include <cstdlib>

#include "kxwhost/Formats.h"
#include "texts/JsonWriter.h"

namespace t3xfer {
namespace {

// Item keywords with a meaning of their own in the image.
using namespace kxwhost::ImageItem;

// Builds the tree from items given in image order, with two stacks kept in step. open_ holds one
// entry more than nodes_, because the root list at its bottom is never popped; open_.back() is
// therefore always valid.
class Decoder {
 public:
  // Keeps pointers into the tree, so the tree must not be moved or changed elsewhere while items
  // are being added.
  explicit Decoder(ImageTree& tree) : tree_(tree) { open_.push_back(&tree.nodes); }

  // Adds one item; false (nothing added) when it would open a Column deeper than
  // kMaxImageNesting.
  bool Add(int keyword, std::string text) {
    if (keyword == kColumnBegin || keyword == kSubColumnBegin) {
      // Checked before anything is changed, so a refused Column is neither counted nor added.
      if (nodes_.size() >= kMaxImageNesting) return false;
      ++tree_.items;
      Begin(keyword, std::move(text));
      return true;
    }
    ++tree_.items;
    // A matching end marker is counted but makes no node. One that does not match the innermost
    // open node goes on below and is kept like other items, so it stays visible.
    if (End(keyword)) return true;
    std::vector<ImageNode>& level = *open_.back();
    // An alternative belongs to the item just before it on the same level. Attaching it adds no
    // node, so several in a row all go to that item. After a Column, or first on a level, it
    // becomes an item of its own.
    bool alternative = keyword >= kFirstAlternative && keyword <= kLastAlternative &&
                       !level.empty() && level.back().kind == ImageNode::Kind::Item;
    if (alternative) {
      level.back().alternatives.emplace_back(keyword - kAlternativeBase, std::move(text));
      return true;
    }
    ImageNode item;
    item.keyword = keyword;
    item.text = std::move(text);
    level.push_back(std::move(item));
    return true;
  }

 private:
  void Begin(int keyword, std::string text) {
    ImageNode node;
    node.kind = keyword == kColumnBegin ? ImageNode::Kind::Column : ImageNode::Kind::SubColumn;
    node.keyword = keyword;
    node.text = std::move(text);
    open_.back()->push_back(std::move(node));
    // The pointer into the vector stays valid while the node is open: new items go to its
    // children, and its own list grows again only after End has popped it.
    nodes_.push_back(&open_.back()->back());
    open_.push_back(&nodes_.back()->children);
  }
  // Closes the open node that the end marker belongs to; false when it matches none.
  bool End(int keyword) {
    if (nodes_.empty()) return false;
    // Item stands here for "not an end marker", as only the two Column kinds are ever open.
    ImageNode::Kind want = keyword == kColumnEnd      ? ImageNode::Kind::Column
                           : keyword == kSubColumnEnd ? ImageNode::Kind::SubColumn
                                                      : ImageNode::Kind::Item;
    if (want == ImageNode::Kind::Item || nodes_.back()->kind != want) return false;
    nodes_.back()->closed = true;
    nodes_.pop_back();
    open_.pop_back();
    return true;
  }

  ImageTree& tree_;
  std::vector<ImageNode*> nodes_;              // the open Columns, innermost last
  std::vector<std::vector<ImageNode>*> open_;  // where items go, innermost last
};

std::string Shown(const std::string& text, TextForm form) {
  return form != nullptr ? form(text) : text;
}

std::string Label(int keyword, const KeywordNames& names, TextForm form) {
  std::string label = std::to_string(keyword);
  auto found = names.find(static_cast<int16_t>(keyword));
  if (found != names.end()) label += " " + Shown(found->second, form);
  return label;
}

std::string Quoted(const std::string& text, TextForm form) {
  return "\"" + Shown(text, form) + "\"";
}

// Each level is indented by two more blanks. The recursion is bounded for decoded trees, since the
// decoder refuses Columns beyond kMaxImageNesting.
void RenderText(const std::vector<ImageNode>& nodes, const KeywordNames& names, int indent,
                TextForm form, std::string* out) {
  std::string pad(static_cast<size_t>(indent), ' ');
  for (const ImageNode& n : nodes) {
    if (n.kind == ImageNode::Kind::Item) {
      *out += pad + Label(n.keyword, names, form) + ": " + Quoted(n.text, form) + "\n";
      for (const auto& [key, text] : n.alternatives) {
        *out += pad + "  alternative " + std::to_string(key) + ": " + Quoted(text, form) + "\n";
      }
      continue;
    }
    bool column = n.kind == ImageNode::Kind::Column;
    // A Column's text is read as a keyword number, so "12" is labelled as keyword 12 with its
    // name, if known. Text that does not begin with a number gives 0. A sub-Column's text is shown
    // as it is.
    std::string group =
        column ? Label(std::atoi(n.text.c_str()), names, form) : Shown(n.text, form);
    *out += pad + (column ? "Column " : "sub-Column of ") + group + "\n";
    RenderText(n.children, names, indent + 2, form, out);
    *out += pad +
            (n.closed ? (column ? "end of Column\n" : "end of sub-Column\n") : "(no end marker)\n");
  }
}

void RenderJson(const std::vector<ImageNode>& nodes, const KeywordNames& names, JsonWriter& json) {
  json.BeginArray();
  for (const ImageNode& n : nodes) {
    if (n.kind == ImageNode::Kind::Item) {
      json.BeginObject().Key("keyword").Number(n.keyword);
      auto found = names.find(static_cast<int16_t>(n.keyword));
      if (found != names.end()) json.Key("name").HostText(found->second);
      json.Key("text").HostText(n.text);
      if (!n.alternatives.empty()) {
        json.Key("alternatives").BeginArray();
        for (const auto& [key, text] : n.alternatives) {
          json.BeginObject().Key("key").Number(key).Key("text").HostText(text).EndObject();
        }
        json.EndArray();
      }
      json.EndObject();
      continue;
    }
    json.BeginObject()
        .Key(n.kind == ImageNode::Kind::Column ? "column" : "sub_column")
        .HostText(n.text);
    // False when the image ended or decoding stopped before the node's end marker came.
    json.Key("closed").Bool(n.closed).Key("items");
    RenderJson(n.children, names, json);
    json.EndObject();
  }
  json.EndArray();
}

}  // namespace

// Each item is a little-endian keyword followed by a text that ends in NUL. Decoding stops at the
// first problem, and the items read before it stay in the tree.
ImageTree DecodeImage(const unsigned char* bytes, size_t count) {
  ImageTree tree;
  Decoder decoder(tree);
  size_t at = 0;
  while (at < count) {
    // The shortest item is a keyword and the NUL of an empty text. The subtraction cannot wrap, as
    // at is below count here.
    if (count - at < kKeywordSize + 1) {
      tree.problem = "the image ends inside an item at byte " + std::to_string(at);
      break;
    }
    int keyword = kxwhost::GetLE16(bytes, at);
    size_t start = at + kKeywordSize;
    size_t end = start;
    while (end < count && bytes[end] != '\0') ++end;
    if (end == count) {
      tree.problem = "the text of the item at byte " + std::to_string(at) + " is not terminated";
      break;
    }
    // Going on after a refused Column would put its contents into the enclosing one, so decoding
    // ends here.
    if (!decoder.Add(keyword,
                     std::string(reinterpret_cast<const char*>(bytes + start), end - start))) {
      tree.problem = "the Column at byte " + std::to_string(at) + " would be nested deeper than " +
                     std::to_string(kMaxImageNesting) +
                     " levels; the rest of the image is not shown";
      break;
    }
    // Steps over the NUL: an item at byte 0 with three characters of text puts the next one at
    // kKeywordSize + 4.
    at = end + 1;
  }
  return tree;
}

std::string RenderImageText(const ImageTree& tree, const KeywordNames& names, int indent,
                            TextForm textForm) {
  std::string out;
  RenderText(tree.nodes, names, indent, textForm, &out);
  if (!tree.problem.empty())
    out += std::string(static_cast<size_t>(indent), ' ') + "(" + tree.problem + ")\n";
  return out;
}

// Gives the nodes only; a caller that wants to report tree.problem must take it from the tree.
std::string RenderImageJson(const ImageTree& tree, const KeywordNames& names) {
  JsonWriter json;
  RenderJson(tree.nodes, names, json);
  return json.Take();
}

}  // namespace t3xfer
