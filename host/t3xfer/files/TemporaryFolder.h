// The temporary folder of t3xfer's runs: the library's temporary files (base/
// TemporaryFile: in kx::TemporaryFolder(), the folder TMPDIR names, else /tmp, removed
// from it at once), and whether the folder takes them. A temporary file that cannot be
// made or written is noted, once for the process, with the folder and the system's
// reason ("cannot write temporary files in /tmp: No space left on device"). What a run
// keeps in temporary files (the library's lines, the outcomes held back from the report,
// the source accounts seen) would be lost or kept in memory without bound, so a run asks
// TemporaryFailed() at every client and stops when there is one.
#ifndef T3XFER_TEMPORARYFOLDER_H
#define T3XFER_TEMPORARYFOLDER_H

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "base/TemporaryFile.h"

namespace t3xfer {

// A new temporary file, open for reading and writing, no longer in its folder; null when
// it cannot be made (the failure noted).
std::FILE* NewTemporaryFile();

// Where the disk-backed indexes of a run get their temporary files: a failure is noted.
kx::TemporaryFiles NotedTemporaryFiles();

// A new temporary file named PREFIX-XXXXXX in the folder, left there for a reader that
// opens it by name (the caller removes it): its descriptor, open for writing, and *path;
// -1 when it cannot be made (the failure noted).
int NewNamedTemporaryFile(const std::string& prefix, std::string* path /* OUT */);

// Writes size bytes at offset at of a temporary file; false when they were not all
// written (the failure noted, with the system's reason).
bool WriteTemporary(int fd, const void* data, size_t size, off_t at);

// Notes that a temporary file could not be made or written, errno value error (0 when
// not known). The first failure is kept.
void NoteTemporaryFailure(int error);

// True once a failure was noted (cheap: asked at every client).
bool TemporaryFailed();
// The first failure noted, in words that name the folder; "" when none was.
std::string TemporaryFailure();

// Forgets the failure noted (for tests, which make failures on purpose).
void ForgetTemporaryFailure();

// Makes a temporary file and writes a page to it, so that a run does not start on a
// temporary folder that takes no file; false with *error the failure's text.
bool CheckTemporaryFolder(std::string* error /* OUT */);

}  // namespace t3xfer

#endif
