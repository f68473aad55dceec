// A client block as the generator builds it: the text of every line, in the line order
// of the package's converter, and the line ends when they are not all LF. The field
// sequences and header lines come from the converters and their registration table.
#ifndef KX_TESTS_GENERATOR_BLOCK_H
#define KX_TESTS_GENERATOR_BLOCK_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "Generator.h"

namespace kxgen::detail {

constexpr int kHighestField = 1500;

struct Sequence {
  std::vector<uint32_t> fields;  // line order
  std::vector<int> lineOf;       // field number -> 0-based line, -1 when the field has none
  std::string header;            // the header line, with its line end
};

// The line order and the header of the package, built once.
const Sequence& SequenceOf(Package package);

// One client block: the text of every line, and the line ends when they are not all LF.
class Block {
 public:
  explicit Block(Package package)
      : package_(package), seq_(&SequenceOf(package)), lines_(seq_->fields.size()) {}

  Package package() const { return package_; }
  bool quillan() const { return package_ == Package::Quillan; }
  bool Holds(int field) const {
    return field > 0 && field <= kHighestField && seq_->lineOf[Index(field)] >= 0;
  }
  // Sets a field the package writes; a field without a line is a fault of the generator.
  void Set(int field, std::string text) {
    if (!Holds(field))
      throw std::logic_error("field without a line in the package: " + std::to_string(field));
    lines_[LineOf(field)] = std::move(text);
  }
  // Sets the field when the package has a line for it.
  void SetIfHeld(int field, std::string text) {
    if (Holds(field)) lines_[LineOf(field)] = std::move(text);
  }
  const std::string& Get(int field) const {
    static const std::string empty;
    return Holds(field) ? lines_[LineOf(field)] : empty;
  }
  std::vector<std::string>& lines() { return lines_; }
  const std::vector<std::string>& lines() const { return lines_; }
  uint32_t FieldAt(size_t line) const { return seq_->fields[line]; }
  // Line ends: [0] the start line, [1 + k] data line k, [last] the end line.
  std::vector<std::string>& ends() { return ends_; }
  const std::vector<std::string>& ends() const { return ends_; }

 private:
  static size_t Index(int field) { return static_cast<size_t>(field); }
  // The line of a field the package holds.
  size_t LineOf(int field) const { return static_cast<size_t>(seq_->lineOf[Index(field)]); }
  Package package_;
  const Sequence* seq_;
  std::vector<std::string> lines_;
  std::vector<std::string> ends_;
};

}  // namespace kxgen::detail

#endif
