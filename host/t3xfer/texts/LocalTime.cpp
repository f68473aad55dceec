#include "texts/LocalTime.h"

#include <ctime>

namespace t3xfer {
namespace {

// seconds in local time as strftime's format gives it; the number when the system gives
// no local time for it (a year beyond what it counts).
std::string LocalText(int64_t seconds, const char* format) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  char text[32];
  if (localtime_r(&t, &local) == nullptr || std::strftime(text, sizeof text, format, &local) == 0)
    return std::to_string(seconds);
  return text;
}

}  // namespace

std::string LocalDate(int64_t seconds) { return LocalText(seconds, "%Y-%m-%d"); }

std::string LocalDateTime(int64_t seconds) { return LocalText(seconds, "%Y-%m-%d %H:%M:%S"); }

}  // namespace t3xfer
