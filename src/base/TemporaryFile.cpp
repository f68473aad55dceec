// Temporary files from the C library's tmpfile(), where the system has usable ones.
#include "base/TemporaryFile.h"

namespace kx {

std::FILE* MakeTemporaryFile() { return kTemporaryFiles ? std::tmpfile() : nullptr; }

}  // namespace kx
