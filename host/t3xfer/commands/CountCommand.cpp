// t3xfer count: the conversion library's client count of an extraction file.
#include <cstdio>

#include "commands/Commands.h"
#include "kxwxfrt3/kxwxfrt3.h"
#include "scan/HeaderCheck.h"
#include "texts/DisplayText.h"
#include "texts/InputEncoding.h"

namespace t3xfer {

int RunCount(const ParsedArgs& args) {
  const std::string& path = args.positional[0];
  // The library answers 0 for a file it cannot open, and would hang on a FIFO: a path
  // that is not a readable regular file is an error here.
  if (!ExtractionFileUsable(path)) return kExitExtractRefused;
  // The count stays the library's; a file the conversion would refuse is said so beside
  // it: one saved as UTF-8 or UTF-16 with how to convert it, else what its header lacks.
  PreparedInput input;
  std::string unicode;
  const bool singleByte = input.Prepare(path, std::nullopt, &unicode);
  HeaderVerdict header = JudgeExtractionHeader(path);
  std::printf("%d\n", XferT3_GetClientCount(path.c_str()));
  if (!singleByte) {
    std::fflush(stdout);
    std::fprintf(stderr, "t3xfer: warning: %s\n", ForDisplayAsIs(unicode).c_str());
  } else if (header.status != kHeaderOk) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "t3xfer: warning: %s; convert refuses it\n",
                 ForDisplayAsIs(header.message).c_str());
  }
  return kExitOk;
}

}  // namespace t3xfer
