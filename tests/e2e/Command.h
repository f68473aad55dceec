// Runs the host command t3xfer in a given folder and collects its exit status and output,
// as a preparer's shell would.
#ifndef KX_TESTS_E2E_COMMAND_H
#define KX_TESTS_E2E_COMMAND_H

#include <filesystem>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace kxe2e {

using CommandResult = kxtest::ProgramResult;

// Runs t3xfer with the arguments in folder `cwd`.
inline CommandResult T3xfer(const std::filesystem::path& cwd,
                            const std::vector<std::string>& args) {
  return kxtest::RunProgram(E2E_T3XFER, args, cwd);
}

inline std::string Sample(const char* name) { return std::string(E2E_SAMPLES) + "/" + name; }

}  // namespace kxe2e

#endif
