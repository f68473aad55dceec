// Runs the host command t3xfer in a given folder and collects its exit status and output,
// as a preparer's shell would.
#ifndef KX_TESTS_E2E_COMMAND_H
#define KX_TESTS_E2E_COMMAND_H

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kxe2e {

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs t3xfer with the arguments in folder `cwd`.
inline CommandResult T3xfer(const std::filesystem::path& cwd, const std::vector<std::string>& args) {
  std::string command = "cd " + Quoted(cwd.string()) + " && " + Quoted(E2E_T3XFER);
  for (const std::string& arg : args) command += " " + Quoted(arg);
  const std::filesystem::path out = cwd / "t3xfer.out";
  const std::filesystem::path err = cwd / "t3xfer.err";
  command += " >" + Quoted(out.string()) + " 2>" + Quoted(err.string());
  CommandResult result;
  const int raw = std::system(command.c_str());
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = ReadAll(out);
  result.err = ReadAll(err);
  return result;
}

inline std::string Sample(const char* name) { return std::string(E2E_SAMPLES) + "/" + name; }

}  // namespace kxe2e

#endif
