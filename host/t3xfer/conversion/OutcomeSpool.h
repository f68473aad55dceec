// The outcomes of the client blocks a conversion holds back from its report, oldest
// first: a stored client is reported once its batch is durable (up to a second of
// clients), and the blocks after it wait with it. They go through a spool whose bytes
// beyond a small buffer are kept in an unlinked temporary file, so that what the process
// holds stays the same however fast the clients come. Without a temporary file (or once
// writing it failed, which is noted as a failure of the temporary folder) the spool
// keeps everything in memory.
#ifndef T3XFER_OUTCOMESPOOL_H
#define T3XFER_OUTCOMESPOOL_H

#include <cstdio>
#include <string>

#include "conversion/ClientReview.h"
#include "scan/BlockOutcome.h"

namespace t3xfer {

// A block's outcome with what its report row will add.
struct HeldBlock {
  BlockOutcome outcome;
  ReportNotes notes;

  bool operator==(const HeldBlock&) const = default;
};

class OutcomeSpool {
 public:
  OutcomeSpool();
  ~OutcomeSpool();
  OutcomeSpool(const OutcomeSpool&) = delete;
  OutcomeSpool& operator=(const OutcomeSpool&) = delete;

  void Push(const HeldBlock& held);
  // Takes the oldest block; the spool must not be empty. Throws std::runtime_error when
  // the temporary file cannot be read back.
  HeldBlock Pop();
  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  // Bytes the temporary file holds for the spool now (0 while everything fits in memory).
  long long Spilled() const { return fileEnd_; }

 private:
  // Appends the bytes kept in memory to the temporary file.
  void Spill();
  // Makes at least need bytes of the file's part readable in head_.
  void Fill(size_t need);

  std::FILE* file_ = nullptr;
  bool writable_ = true;    // false once a write to the file failed
  long long fileEnd_ = 0;   // bytes written to the file
  long long fileRead_ = 0;  // of those, bytes read into head_
  std::string head_;        // bytes read from the file, from headPos_ on not yet taken
  size_t headPos_ = 0;
  std::string tail_;  // bytes pushed after those of the file, from tailPos_ on
  size_t tailPos_ = 0;
  size_t size_ = 0;
};

}  // namespace t3xfer

#endif
