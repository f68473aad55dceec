// TMPDIR set (or unset) for a scope, and put back as it was after it: for tests of where
// temporary files go. changed, when given, runs after each change (for a cache of what
// TMPDIR said). POSIX only.
#ifndef KXTEST_TMPDIRSCOPE_H
#define KXTEST_TMPDIRSCOPE_H

#include <cstdlib>
#include <optional>
#include <string>

#ifndef _WIN32
namespace kxtest {

class TmpdirScope {
 public:
  explicit TmpdirScope(const std::optional<std::string>& value, void (*changed)() = nullptr)
      : changed_(changed) {
    if (const char* before = std::getenv("TMPDIR")) before_ = before;
    Set(value);
  }
  ~TmpdirScope() { Set(before_); }
  TmpdirScope(const TmpdirScope&) = delete;
  TmpdirScope& operator=(const TmpdirScope&) = delete;

 private:
  void Set(const std::optional<std::string>& value) const {
    if (value)
      setenv("TMPDIR", value->c_str(), 1);
    else
      unsetenv("TMPDIR");
    if (changed_ != nullptr) changed_();
  }
  std::optional<std::string> before_;
  void (*changed_)();
};

}  // namespace kxtest
#endif

#endif
