// SHA-256 (FIPS 180-4), for the conversion log: the digest of a client's stored rows and
// the digest of an extraction file. Fed in pieces of any size; Finish gives the 32 bytes.
#ifndef KXWFLAT_SHA256_H
#define KXWFLAT_SHA256_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "kxwflat/kxwflat.h"

namespace kxwflat {

using Sha256Digest = std::array<unsigned char, 32>;

class KXWFLAT_API Sha256 {
 public:
  Sha256();
  void Add(const void* data, size_t count);
  // The digest of everything added; the object starts afresh afterwards.
  Sha256Digest Finish();
  // Test seam: true makes every digest use the portable block function, also where the
  // processor's SHA instructions are used otherwise. Process-wide; for tests only.
  static void UsePortableOnly(bool portable);

 private:
  // Folds `count` 64-byte blocks into the state.
  void Blocks(const unsigned char* blocks, size_t count);
  void Block(const unsigned char* block);
  std::array<uint32_t, 8> state_;
  std::array<unsigned char, 64> buffer_{};
  size_t buffered_ = 0;
  uint64_t length_ = 0;  // bytes added
};

// The digest as 64 lower-case hexadecimal digits.
KXWFLAT_API std::string HexDigest(const Sha256Digest& digest);

}  // namespace kxwflat

#endif
