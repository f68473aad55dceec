// Seconds since 1970 as a person reads them, in local time: the dates and times of the
// runs of a conversion log that runs, undo and show tell.
#ifndef T3XFER_LOCALTIME_H
#define T3XFER_LOCALTIME_H

#include <cstdint>
#include <string>

namespace t3xfer {

// "2026-03-01", the local date; the number itself when it has no date.
std::string LocalDate(int64_t seconds);

// "2026-03-01 14:05:09", the local date and time; the number itself when it has no date.
std::string LocalDateTime(int64_t seconds);

}  // namespace t3xfer

#endif
