// Byte layout of a sectioned system file, shared by its reader and its writer: the header
// (magic, directory entry count) and the 20-byte directory entries. All integers are
// little-endian.
#ifndef KXWKW_SYSFILEFORMAT_H
#define KXWKW_SYSFILEFORMAT_H

#include <cstddef>
#include <cstdint>

namespace kxwkw {

constexpr char kMagic[8] = {'K', 'X', 'S', 'Y', 'S', 'F', '0', '1'};
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kHeaderEntryCount = 8;  // uint32: number of directory entries
constexpr uint32_t kHeaderReserved = 12;   // uint32: 0

constexpr uint32_t kEntrySize = 20;
constexpr uint32_t kEntryName = 0;  // 8 bytes, NUL-padded
constexpr uint32_t kEntryNameSize = 8;
constexpr uint32_t kEntryNumber = 8;    // uint16 section number
constexpr uint32_t kEntryReserved = 10; // uint16: 0
constexpr uint32_t kEntryOffset = 12;   // uint32 offset from the start of the file
constexpr uint32_t kEntryLength = 16;   // uint32 length in bytes

inline uint16_t GetU16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutU16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void PutU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace kxwkw

#endif
