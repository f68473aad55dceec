// Which texts may occur more than once among those noted (the source accounts of a
// file's blocks, in a pass before the run), in a fixed room: two bit filters, one of the
// texts noted and one, a quarter of its size, of those noted while the first already
// held them (in most files few are). A text noted once or never is told so nearly always
// (the rare others are told as may repeat), so that an exact index of the texts seen
// need only keep those that may repeat.
#ifndef T3XFER_REPEATEDTEXTS_H
#define T3XFER_REPEATEDTEXTS_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace t3xfer {

class RepeatedTexts {
 public:
  static constexpr size_t kMinBits = size_t{1} << 16;
  static constexpr size_t kMaxBits = size_t{1} << 27;

  // The filter of the texts noted of bits (rounded up to a power of two, at least 256).
  explicit RepeatedTexts(size_t bits = kMinBits);
  // The bits for a file of that many bytes: about one for every 128 bytes (a client
  // block takes a thousand or more), between kMinBits and kMaxBits.
  static size_t BitsFor(uint64_t fileBytes);

  void Note(std::string_view text);
  // False only when the text was noted at most once.
  bool MayRepeat(std::string_view text) const;
  // The bits of the filter of the texts noted.
  size_t Bits() const { return seen_.size() * 64; }

 private:
  std::vector<uint64_t> seen_;
  std::vector<uint64_t> again_;
};

}  // namespace t3xfer

#endif
