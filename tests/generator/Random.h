// The generator's random numbers: splitmix64 on explicit 64-bit arithmetic, the same on
// every platform. Each client draws from a stream of its own.
#ifndef KX_TESTS_GENERATOR_RANDOM_H
#define KX_TESTS_GENERATOR_RANDOM_H

#include <cstddef>
#include <cstdint>

namespace kxgen::detail {

inline uint64_t Mix(uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    const uint64_t value = Mix(state_);
    state_ += 0x9E3779B97F4A7C15ull;
    return value;
  }
  // 0 to n - 1 (n > 0).
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // lo to hi, both included.
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool Percent(int p) { return Below(100) < p; }
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }

 private:
  uint64_t state_;
};

}  // namespace kxgen::detail

#endif
