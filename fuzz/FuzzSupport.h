// Shared helpers of the fuzz targets: a private work folder for the process, quiet
// standard output, and files written from the bytes of an input.
#ifndef KXW_FUZZ_FUZZSUPPORT_H
#define KXW_FUZZ_FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kxfuzz {

// A fresh folder of this process, made on first use and removed when the process exits.
const std::string& WorkDir();

// Sends standard output, and what the program writes through stdio's stderr, to the null
// device: the targets' diagnostics would drown the fuzzer's log. Sanitizer reports and
// the fuzzer's own lines still reach file descriptor 2.
void QuietOutput();

// Writes the bytes to the file `name` of WorkDir() and returns its path.
std::string WriteWorkFile(const std::string& name, const uint8_t* data, size_t size);

}  // namespace kxfuzz

#endif
