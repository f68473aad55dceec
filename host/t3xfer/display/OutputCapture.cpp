// Capture of standard output in an unlinked temporary file. Descriptor 1 is a copy of the
// temporary file's descriptor, so both share one offset: what the library wrote lies
// between 0 and that offset; after reading it, the file is emptied and the offset set
// back to 0, so the file never holds more than one client's lines.
#include "display/OutputCapture.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/TemporaryFolder.h"

namespace t3xfer {
namespace {

constexpr int kStdout = 1;

void CloseIfOpen(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

}  // namespace

std::vector<std::string> TakeCompleteLines(std::string* text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text->find('\n'); end != std::string::npos; end = text->find('\n', start)) {
    if (end > start) lines.push_back(text->substr(start, end - start));
    start = end + 1;
  }
  text->erase(0, start);
  return lines;
}

OutputCapture::~OutputCapture() {
  if (Running()) Stop();
}

bool OutputCapture::Start(std::string* error) {
  if (Running()) return true;
  std::fflush(stdout);
  // A failure of the standard output before the capture is its own, told by Stop; the
  // indicator is cleared so that it is not taken for the capture's.
  const bool failedBefore = std::ferror(stdout) != 0;
  std::FILE* temporary = NewTemporaryFile();
  if (temporary == nullptr) return *error = TemporaryFailure(), false;
  captureFd_ = dup(fileno(temporary));
  std::fclose(temporary);  // the copy keeps the unlinked file open
  savedFd_ = dup(kStdout);
  int outFd = savedFd_ >= 0 ? dup(savedFd_) : -1;
  out_ = outFd >= 0 ? fdopen(outFd, "w") : nullptr;
  if (captureFd_ < 0 || savedFd_ < 0 || out_ == nullptr || dup2(captureFd_, kStdout) < 0) {
    *error = std::string("cannot redirect standard output: ") + std::strerror(errno);
    if (out_ != nullptr)
      std::fclose(out_);
    else if (outFd >= 0)
      close(outFd);
    out_ = nullptr;
    CloseIfOpen(&captureFd_);
    CloseIfOpen(&savedFd_);
    return false;
  }
  outFailed_ = failedBefore;
  std::clearerr(stdout);
  lost_ = false;
  consumed_ = 0;
  pending_.clear();
  return true;
}

void OutputCapture::ReadCaptured() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (std::ferror(stdout)) {
    // A write into the capture failed (a full temporary folder): what it held is gone.
    // The standard output itself is not at fault, and the capture goes on.
    lost_ = true;
    std::clearerr(stdout);
    std::string why;
    if (!flushed && error != 0)
      NoteTemporaryFailure(error);
    else if (CheckTemporaryFolder(&why))  // the failing write's reason is not known
      NoteTemporaryFailure(0);
  }
  off_t end = lseek(captureFd_, 0, SEEK_CUR);
  if (end <= consumed_) return;
  size_t old = pending_.size();
  size_t count = static_cast<size_t>(end - consumed_);
  pending_.resize(old + count);
  ssize_t got = pread(captureFd_, pending_.data() + old, count, consumed_);
  pending_.resize(old + static_cast<size_t>(got > 0 ? got : 0));
  consumed_ += got > 0 ? got : 0;
  // Emptied, the file holds one client's lines at most; else reading goes on from here.
  if (consumed_ == end && ftruncate(captureFd_, 0) == 0 && lseek(captureFd_, 0, SEEK_SET) == 0)
    consumed_ = 0;
}

std::vector<std::string> OutputCapture::TakeLines() {
  if (!Running()) return {};
  lost_ = false;
  ReadCaptured();
  return TakeCompleteLines(&pending_);
}

std::vector<std::string> OutputCapture::Stop() {
  if (!Running()) return {};
  lost_ = false;
  ReadCaptured();
  dup2(savedFd_, kStdout);
  CloseIfOpen(&savedFd_);
  CloseIfOpen(&captureFd_);
  if (std::fflush(out_) != 0 || std::ferror(out_)) outFailed_ = true;
  std::fclose(out_);
  out_ = nullptr;
  pending_ += '\n';
  std::vector<std::string> lines = TakeCompleteLines(&pending_);
  pending_.clear();
  return lines;
}

}  // namespace t3xfer
