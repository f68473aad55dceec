/*
 * Points a descriptor at a file with dup2 and reads the file back once the capture ends. saved_
 * also serves as the state: it is 0 or more while capturing and -1 otherwise, so the destructor
 * can call Stop again after the test has.
 */
#include "CapturedOutput.h"

#include <stdexcept>

#if defined(_WIN32)
#include <io.h>
#define KX_DUP _dup
#define KX_DUP2 _dup2
#define KX_CLOSE _close
#define KX_FILENO _fileno
#else
#include <unistd.h>
#define KX_DUP dup
#define KX_DUP2 dup2
#define KX_CLOSE close
#define KX_FILENO fileno
#endif

namespace kxtest {

namespace {

constexpr const char* kFileName = "captured";

#if defined(_WIN32)
// The Windows C runtime may write a line end as CR LF to a descriptor in text mode.
std::string WithPlainLineEnds(const std::string& text) {
  std::string plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Drops a CR only when an LF follows: "a\r\nb\r" becomes "a\nb\r".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain += text[i];
  }
  return plain;
}
#endif

}  // namespace

CapturedOutput::CapturedOutput(int descriptor) : descriptor_(descriptor) {
  std::fflush(nullptr);
  file_ = std::fopen((dir_.path() / kFileName).string().c_str(), "wb");
  if (file_ == nullptr) throw std::runtime_error("cannot create the capture file");
  saved_ = KX_DUP(descriptor_);
  if (saved_ < 0 || KX_DUP2(KX_FILENO(file_), descriptor_) < 0) {
    // The destructor does not run when a constructor throws, so both handles are released here.
    if (saved_ >= 0) KX_CLOSE(saved_);
    saved_ = -1;
    std::fclose(file_);
    file_ = nullptr;
    throw std::runtime_error("cannot capture the descriptor");
  }
}

CapturedOutput::~CapturedOutput() { Stop(); }

std::string CapturedOutput::Stop() {
  if (saved_ < 0) return text_;
  // Must come before the descriptor is put back, or text still buffered would go to the restored
  // target instead of the file.
  std::fflush(nullptr);
  KX_DUP2(saved_, descriptor_);
  KX_CLOSE(saved_);
  saved_ = -1;
  std::fclose(file_);
  file_ = nullptr;
  const std::string written = ReadFile(dir_.path() / kFileName);
#if defined(_WIN32)
  text_ = WithPlainLineEnds(written);
#else
  text_ = written;
#endif
  return text_;
}

}  // namespace kxtest
