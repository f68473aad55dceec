/* A clock that always reads the same second, preloaded (LD_PRELOAD) into t3xfer by the
 * build comparison: the stamps and the time of storing that a conversion writes then no
 * longer depend on when it ran, so two conversions of the same file must agree to the
 * byte. Not part of any product. */
#include <stddef.h>
#include <time.h>

/* 2025-01-01 00:00:00 UTC */
#define KXW_FIXED_SECONDS ((time_t)1735689600)

time_t time(time_t* out) {
  if (out != NULL) *out = KXW_FIXED_SECONDS;
  return KXW_FIXED_SECONDS;
}
