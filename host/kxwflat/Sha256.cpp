// SHA-256 as FIPS 180-4 defines it: 64-byte blocks, big-endian words, the message padded
// with a 1 bit, zeros and its length in bits.
#include "kxwflat/Sha256.h"

#include <algorithm>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace kxwflat {
namespace {

// Copied into state_ by the constructor and again at the end of Finish, so one object can hash
// several messages in turn.
constexpr std::array<uint32_t, 8> kInitial = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31, since 0 would shift a 32-bit value by 32, which is undefined; the
// calls here use 2 to 25.
uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// One switch for the whole process, read at each Blocks call. Both paths leave state_ in the same
// word order, so a message may change path between calls.
bool g_portableOnly = false;

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KXWFLAT_SHA_INSTRUCTIONS 1

// The processor has the SHA extensions and the SSSE3 and SSE4.1 instructions they use.
bool HasShaInstructions() {
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c & (1u << 9)) != 0;
    const bool sse41 = (c & (1u << 19)) != 0;
    // This call overwrites c, so the SSSE3 and SSE4.1 bits are taken out of it first.
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    const bool sha = (b & (1u << 29)) != 0;
    return ssse3 && sse41 && sha;
  }();
  return has;
}

// The blocks folded into the state with the SHA extensions: four rounds per pair of
// sha256rnds2, the message schedule by sha256msg1/sha256msg2. The state is held as the
// instructions want it, ABEF and CDGH.
__attribute__((target("sha,sse4.1,ssse3"))) void ShaInstructionBlocks(uint32_t* state,
                                                                      const unsigned char* data,
                                                                      size_t count) {
  // Reverses the bytes within each 32-bit lane: 61 62 63 80 in memory becomes the word 0x61626380.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);  // CDAB
  __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)),
                                     0x1B);          // EFGH
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);       // CDGH
  for (; count > 0; --count, data += 64) {
    const __m128i abefSaved = state0;
    const __m128i cdghSaved = state1;
    __m128i m[4];
#pragma GCC unroll 16
    // Group g runs rounds 4g to 4g+3. The four vectors of m are a ring: m[g % 4] holds w[4g] to
    // w[4g+3], and a slot is reused once its words are no longer needed.
    for (int g = 0; g < 16; ++g) {
      if (g < 4)
        m[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)),
                                byteSwap);
      __m128i msg = _mm_add_epi32(
          m[g % 4], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
      // Two rounds turn the old ABEF into the new CDGH, so the variables swap roles instead of
      // being copied; the second call below swaps them back.
      state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
      // Finishes the next group's words from w[i-16] + s0, left in that slot by sha256msg1. At g =
      // 3 the alignr yields w[9] to w[12], the w[i-7] terms of w[16] to w[19].
      if (g >= 3 && g <= 14) {
        const __m128i next =
            _mm_add_epi32(m[(g + 1) % 4], _mm_alignr_epi8(m[g % 4], m[(g + 3) % 4], 4));
        m[(g + 1) % 4] = _mm_sha256msg2_epu32(next, m[g % 4]);
      }
      msg = _mm_shuffle_epi32(msg, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
      // Comes after the step above, which reads this slot unchanged. It stops at g = 12, where
      // w[44] to w[47] start the last group, w[60] to w[63].
      if (g >= 1 && g <= 12) m[(g + 3) % 4] = _mm_sha256msg1_epu32(m[(g + 3) % 4], m[g % 4]);
    }
    state0 = _mm_add_epi32(state0, abefSaved);
    state1 = _mm_add_epi32(state1, cdghSaved);
  }
  // The portable Block and Finish read state_ as a to h, so the lanes go back to that order.
  tmp = _mm_shuffle_epi32(state0, 0x1B);        // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);     // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);     // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}
#endif

}  // namespace

void Sha256::UsePortableOnly(bool portable) { g_portableOnly = portable; }

void Sha256::Blocks(const unsigned char* blocks, size_t count) {
#ifdef KXWFLAT_SHA_INSTRUCTIONS
  if (!g_portableOnly && HasShaInstructions()) {
    ShaInstructionBlocks(state_.data(), blocks, count);
    return;
  }
#endif
  for (size_t i = 0; i < count; ++i) Block(blocks + 64 * i);
}

Sha256::Sha256() : state_(kInitial) {}

void Sha256::Block(const unsigned char* block) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    w[i] = static_cast<uint32_t>(block[4 * i]) << 24 |
           static_cast<uint32_t>(block[4 * i + 1]) << 16 |
           static_cast<uint32_t>(block[4 * i + 2]) << 8 | static_cast<uint32_t>(block[4 * i + 3]);
  }
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  // The assignments run from h up to a so that no value is overwritten before it has been passed
  // on.
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 =
        h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

// Between calls buffered_ stays below 64, as a full buffer is folded at once. With 60 bytes held,
// adding 200 uses 4 to fill the block, folds 192 directly and keeps 4.
void Sha256::Add(const void* data, size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  length_ += count;
  while (count > 0) {
    // Whole blocks are folded straight from the data.
    if (buffered_ == 0 && count >= buffer_.size()) {
      const size_t blocks = count / buffer_.size();
      Blocks(bytes, blocks);
      bytes += blocks * buffer_.size();
      count -= blocks * buffer_.size();
      continue;
    }
    size_t take = std::min(count, buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, bytes, take);
    buffered_ += take;
    bytes += take;
    count -= take;
    if (buffered_ == buffer_.size()) {
      Blocks(buffer_.data(), 1);
      buffered_ = 0;
    }
  }
}

Sha256Digest Sha256::Finish() {
  // Taken before the padding, since Add counts the padding bytes into length_ too.
  uint64_t bits = length_ * 8;
  const unsigned char one = 0x80;
  Add(&one, 1);
  // Zeros up to offset 56 leave exactly 8 bytes for the length. A 3-byte message gets 0x80, 52
  // zeros and the length, 64 in all; a 60-byte one runs into a second block.
  const unsigned char zero = 0;
  while (buffered_ != 56) Add(&zero, 1);
  unsigned char tail[8];
  for (int i = 0; i < 8; ++i) tail[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  Add(tail, sizeof tail);
  Sha256Digest digest{};
  for (size_t i = 0; i < 8; ++i) {
    for (size_t j = 0; j < 4; ++j)
      digest[4 * i + j] = static_cast<unsigned char>(state_[i] >> (24 - 8 * j));
  }
  state_ = kInitial;
  buffered_ = 0;
  length_ = 0;
  return digest;
}

// The high half of a byte comes first and leading zeros stay, so 0x0a gives "0a" and a digest
// gives 64 characters.
std::string HexDigest(const Sha256Digest& digest) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : digest) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

}  // namespace kxwflat
