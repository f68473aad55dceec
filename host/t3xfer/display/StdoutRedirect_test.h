// Test support: descriptor 1 pointed at a temporary file (or a device) for a test, as a
// shell redirection would, with what was written there given back.
#ifndef T3XFER_STDOUTREDIRECT_TEST_H
#define T3XFER_STDOUTREDIRECT_TEST_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace t3xfer {

class StdoutRedirect {
 public:
  explicit StdoutRedirect(const char* device = nullptr) {
    std::fflush(stdout);
    saved_ = dup(1);
    file_ = std::tmpfile();
    int target = device != nullptr ? open(device, O_WRONLY) : fileno(file_);
    dup2(target, 1);
    if (device != nullptr) close(target);
  }
  ~StdoutRedirect() {
    Restore();
    std::fclose(file_);
  }
  std::string Restore() {
    std::fflush(stdout);
    if (saved_ >= 0) dup2(saved_, 1), close(saved_);
    saved_ = -1;
    std::string text(1 << 16, '\0');
    ssize_t got = pread(fileno(file_), text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
  }

 private:
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

}  // namespace t3xfer

#endif
