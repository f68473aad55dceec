// The host's judgement of an extraction file before a run: the file must open, hold a
// header line, name a type the library knows and carry the version the library expects.
// The library itself would end the process for an unknown type and says little about the
// rest, so the host refuses such a file first, with a message that names the file and
// says what was found and what was expected.
#ifndef T3XFER_HEADERCHECK_H
#define T3XFER_HEADERCHECK_H

#include <string>

#include "scan/ExtractScan.h"

namespace t3xfer {

// Xfer_T3's results that a header check gives (1 cannot open, 2 no valid header, 4 version
// mismatch); an empty file and an unknown type give 2.
constexpr int kHeaderOk = 0;
constexpr int kHeaderCannotOpen = 1;
constexpr int kHeaderInvalid = 2;
constexpr int kHeaderVersionMismatch = 4;

// The message for a header the library would refuse, "" for one it takes.
std::string HeaderProblem(const std::string& path, const ExtractHeader& header);
// kHeaderOk or the result that goes with the header's problem.
int HeaderStatus(const ExtractHeader& header);

// What a header check found.
struct HeaderVerdict {
  int status = kHeaderOk;    // HeaderStatus
  bool unknownType = false;  // a header whose type the library does not know: the
                             // library would end the process, so it must not see it
  std::string message;       // HeaderProblem
};

// Opens path with the library's reader (its copy in the tools archives) and judges its
// header.
HeaderVerdict JudgeExtractionHeader(const std::string& path);
// The verdict on a header already read; messages name path.
HeaderVerdict JudgeHeader(const std::string& path, const ExtractHeader& header);

}  // namespace t3xfer

#endif
