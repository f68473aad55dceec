// Golden bytes of a record: its expected bytes written out in order, field after field at
// the widths the host's tools read, independently of the named offsets of
// kxwhost/Formats.h, so that a test compares a writer with a statement of the layout that
// could disagree with it; and a dump of bytes as lines of 16 in hex, so that a failing
// comparison shows the line where two records differ.
#ifndef KX_TESTS_GOLDENBYTES_H
#define KX_TESTS_GOLDENBYTES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kxtest {

class GoldenBytes {
 public:
  GoldenBytes& Byte(unsigned char value) {
    bytes_.push_back(value);
    return *this;
  }
  GoldenBytes& Le16(uint16_t value) {
    return Byte(static_cast<unsigned char>(value & 0xFF))
        .Byte(static_cast<unsigned char>(value >> 8));
  }
  GoldenBytes& Le32(uint32_t value) {
    for (int i = 0; i < 4; ++i) Byte(static_cast<unsigned char>(value >> (8 * i)));
    return *this;
  }
  GoldenBytes& Zeros(std::size_t count) {
    bytes_.insert(bytes_.end(), count, 0);
    return *this;
  }
  // The text in a field of `width` bytes, the rest filled with `fill`.
  GoldenBytes& Text(std::string_view text, std::size_t width, char fill) {
    for (std::size_t i = 0; i < width; ++i)
      Byte(static_cast<unsigned char>(i < text.size() ? text[i] : fill));
    return *this;
  }
  GoldenBytes& Append(const std::vector<unsigned char>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  const std::vector<unsigned char>& Bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

// "0000: 01 02 ...\n": 16 bytes a line, each line headed by its offset in decimal.
inline std::string HexLines(const unsigned char* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string lines;
  for (std::size_t at = 0; at < count; ++at) {
    if (at % 16 == 0) {
      if (at > 0) lines += '\n';
      const std::string offset = std::to_string(at);
      lines += std::string(offset.size() < 4 ? 4 - offset.size() : 0, '0') + offset + ':';
    }
    lines += ' ';
    lines += kDigits[bytes[at] >> 4];
    lines += kDigits[bytes[at] & 0xF];
  }
  return lines + '\n';
}
inline std::string HexLines(const std::vector<unsigned char>& bytes) {
  return HexLines(bytes.data(), bytes.size());
}

}  // namespace kxtest

#endif
