// Little-endian reads and writes of the integers in the host's binary formats.
#ifndef T3XFER_LITTLEENDIAN_H
#define T3XFER_LITTLEENDIAN_H

#include <cstdint>

namespace t3xfer {

// Bytes 40 76 give 0x7640, that is 30272.
inline uint16_t GetLE16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int32_t GetLE32(const unsigned char* p) {
  // Each byte is widened to unsigned first; shifted left by 24 as an int, a top byte of 0x80 or
  // more would run into the sign bit.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
inline void PutLE16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void PutLE32(unsigned char* p, int32_t value) {
  // Shifting the unsigned pattern gives two's complement bytes: -2 becomes FE FF FF FF.
  auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace t3xfer

#endif
