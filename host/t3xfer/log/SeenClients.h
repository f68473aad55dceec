// The clients a run stored, as a filter that may say a client is held when it is not, but
// never that it is not when it is: the log is asked only about the blocks it may hold.
// It grows with the clients, so that it rules out as many blocks at a million clients as
// at a thousand.
#ifndef T3XFER_SEENCLIENTS_H
#define T3XFER_SEENCLIENTS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace t3xfer {

class SeenClients {
 public:
  // Notes the client of a source account and year n.
  void Note(const std::string& sourceAccount, int year);
  // False when that client was never noted; true when it was, or, rarely, when not.
  bool MayHold(const std::string& sourceAccount, int year) const;

 private:
  // Three words of a hash of the source account and year, each picking a bit of a set.
  using Hash = std::array<uint64_t, 3>;
  static Hash HashOf(const std::string& sourceAccount, int year);

  std::vector<std::vector<bool>> sets_;
  size_t inLast_ = 0;  // clients noted in the last set
};

}  // namespace t3xfer

#endif
