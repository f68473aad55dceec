#include "texts/LocalTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace t3xfer {
namespace {

// TZ set for a scope, and put back as it was after it.
class TzScope {
 public:
  explicit TzScope(const char* value) {
    if (const char* before = std::getenv("TZ")) before_ = before;
    setenv("TZ", value, 1);
    tzset();
  }
  ~TzScope() {
    if (before_)
      setenv("TZ", before_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  TzScope(const TzScope&) = delete;
  TzScope& operator=(const TzScope&) = delete;

 private:
  std::optional<std::string> before_;
};

TEST(LocalTime, DateAndTimeInTheLocalZoneOrTheNumberWhenItHasNone) {
  constexpr int64_t kMarch1st2026 = 1772323200;  // 2026-03-01 00:00:00 UTC
  {
    TzScope utc("UTC");
    EXPECT_EQ(LocalDate(kMarch1st2026), "2026-03-01");
    EXPECT_EQ(LocalDateTime(kMarch1st2026 + 14 * 3600 + 5 * 60 + 9), "2026-03-01 14:05:09");
  }
  {
    // Five hours behind: still the last day of February.
    TzScope behind("XST5");
    EXPECT_EQ(LocalDate(kMarch1st2026), "2026-02-28");
    EXPECT_EQ(LocalDateTime(kMarch1st2026), "2026-02-28 19:00:00");
  }
  if (sizeof(std::time_t) == sizeof(int64_t)) {
    // A year the system's calendar does not reach.
    constexpr int64_t kFar = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(LocalDate(kFar), std::to_string(kFar));
    EXPECT_EQ(LocalDateTime(kFar), std::to_string(kFar));
  }
}

}  // namespace
}  // namespace t3xfer
