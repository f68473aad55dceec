// Little-endian reads and writes of 16- and 32-bit words at a byte offset. The keyword
// section, the item keywords of a client image, the fixed record, the client directory
// record and the member record prefix are all written and read through these, field by
// field, never by copying structures.
#ifndef KX_BASE_LITTLEENDIAN_H
#define KX_BASE_LITTLEENDIAN_H

#include <cstdint>

namespace kx {

// Writes the low 16 bits of value at bytes[offset], low byte first.
inline void PutLE16(unsigned char* bytes, int offset, uint16_t value) {
  bytes[offset] = static_cast<unsigned char>(value & 0xFFu);
  bytes[offset + 1] = static_cast<unsigned char>(value >> 8);
}

// Writes a 32-bit word at bytes[offset], low byte first.
inline void PutLE32(unsigned char* bytes, int offset, int32_t value) {
  const uint32_t word = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(word >> (8 * i));
}

// Reads the 16-bit word at bytes[offset].
inline uint16_t GetLE16(const unsigned char* bytes, int offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Reads the 32-bit word at bytes[offset].
inline int32_t GetLE32(const unsigned char* bytes, int offset) {
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) word |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
  return static_cast<int32_t>(word);
}

}  // namespace kx

#endif
