// A long table's contents as one number, so that a test holds a table (a package's field
// sequence, the fields a converter's hook rewrites) to the contents that were checked
// once, not to its length: FNV-1a over every entry's four bytes, low byte first, the same
// on every build. Given as 16 hex digits, as a failing comparison prints it.
#ifndef KX_TESTS_TABLEHASH_H
#define KX_TESTS_TABLEHASH_H

#include <cstdint>
#include <string>
#include <vector>

namespace kxtest {

inline std::string TableHash(const std::vector<int>& entries) {
  uint64_t hash = 14695981039346656037ull;
  for (const int entry : entries) {
    const uint32_t word = static_cast<uint32_t>(entry);
    for (int i = 0; i < 4; ++i) {
      hash ^= (word >> (8 * i)) & 0xFFu;
      hash *= 1099511628211ull;
    }
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) hex[static_cast<size_t>(i)] = kDigits[hash & 0xF];
  return hex;
}

}  // namespace kxtest

#endif
