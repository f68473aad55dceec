// The temporary files of the conversion library and of the host's tools: open for
// reading and writing, without a name (they go when closed). None on Windows, where
// tmpfile() makes its file in the root folder of the current drive, which an ordinary
// user may not write (and under Wine it is not safe across processes running at once):
// there what would go to a temporary file stays in memory.
#ifndef KX_BASE_TEMPORARYFILE_H
#define KX_BASE_TEMPORARYFILE_H

#include <cstdio>

namespace kx {

#ifdef _WIN32
inline constexpr bool kTemporaryFiles = false;
#else
inline constexpr bool kTemporaryFiles = true;
#endif

// A new temporary file; null when none can be made (errno says why) or where
// kTemporaryFiles is false.
std::FILE* MakeTemporaryFile();

// Where a structure that spills to disk gets its temporary files, and whom it tells
// when one cannot be made or written (error: the errno value, 0 when not known). The
// structure goes on in memory either way.
struct TemporaryFiles {
  std::FILE* (*make)() = MakeTemporaryFile;
  void (*failed)(int error) = nullptr;  // none: the failure is not told
};

}  // namespace kx

#endif
