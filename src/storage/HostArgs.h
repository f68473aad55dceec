// The fixed arguments that the storing steps pass to the host's family-file calls, and
// the two years that steps 1 and 2 write: the client's year n, then n + 1. Shared by
// step 1 (CreateClient.cpp) and steps 2 and 3 (MemberRecords.cpp).
#ifndef KX_STORAGE_HOSTARGS_H
#define KX_STORAGE_HOSTARGS_H

#include <cstdint>

#include "base/Numbers.h"

namespace kx {

// The mode argument of OpenFamFile, CFamMemAllData and CFamFile.
constexpr int kFamFileMode = 1;
// The last argument of ReadRec and WriteRec.
constexpr int kRecordMode = 1;

// The passes of steps 1 and 2, in order. A pass knows it is the later one even when the
// year after n saturates to n itself.
enum class YearPass { YearN, YearAfter };
constexpr YearPass kYearPasses[] = {YearPass::YearN, YearPass::YearAfter};

// The family-file year of a pass: n, or n + 1 saturated to the int32 range.
inline int PassYear(int yearN, YearPass pass) {
  if (pass == YearPass::YearN) return yearN;
  return SaturateToInt32(static_cast<int64_t>(yearN) + 1);
}

}  // namespace kx

#endif
