/*
 * Tallies how each client block ended and turns the tallies into the closing lines of a run. Add
 * expects one call per block, while WarnedLine and Print only read the counts. Print uses plain
 * printf, so it belongs after RunDisplay::Finish has ended the capture, or its lines would be
 * captured as the library's.
 */
#include "display/RunSummary.h"

#include <cstdio>

#include "texts/DisplayText.h"

namespace t3xfer {

void RunSummary::Add(const BlockOutcome& outcome, WarningKinds warnings) {
  ++blocks_;
  if (outcome.status == BlockStatus::Stored) {
    ++stored_;
    if (warnings != 0) ++storedWithWarnings_;
    // A client with two kinds of warning adds one to each kind but one to storedWithWarnings_, so
    // the kinds can sum to more than the clients.
    for (size_t k = 0; k < std::size(kinds_); ++k)
      if (warnings & KindBit(static_cast<WarningKind>(k))) ++kinds_[k];
  } else if (outcome.status == BlockStatus::Duplicate) {
    ++duplicates_;
  } else {
    // Reasons are matched by their whole text, so a wording that differs from its kReasons entry
    // is not tallied here.
    for (size_t i = 0; i < std::size(kReasons); ++i)
      if (outcome.reason == kReasons[i]) ++reasons_[i];
  }
}

std::string RunSummary::WarnedLine(Verbosity verbosity, const std::string& report) const {
  if (storedWithWarnings_ == 0) return "";
  std::string kinds;
  for (size_t k = 0; k < std::size(kinds_); ++k) {
    if (kinds_[k] == 0) continue;
    kinds += (kinds.empty() ? "" : ", ") + std::to_string(kinds_[k]) + " " +
             WarningKindName(static_cast<WarningKind>(k));
  }
  const std::string where = verbosity == Verbosity::Verbose ? "listed above"
                            : !report.empty()               ? "see the report " + report
                                              : "--verbose or --report FILE lists them";
  return std::to_string(storedWithWarnings_) + " stored with warnings: " + kinds + "; " + where;
}

void RunSummary::Print(const Told& told) const {
  const double seconds = told.seconds;
  // The rate counts stored clients only: 30 in 1.5 s gives 20.0, and zero seconds gives 0.0
  // instead of dividing.
  std::printf(
      "%d clients merged, %d skipped, %d already converted, %.2f s, %.1f clients per second\n",
      stored_,
      NotStored(),
      duplicates_,
      seconds,
      seconds > 0 ? stored_ / seconds : 0.0);
  if (NotStored() > 0) {
    std::string why;
    for (size_t i = 0; i < std::size(kReasons); ++i) {
      if (reasons_[i] == 0) continue;
      why += (why.empty() ? "" : ", ") + std::to_string(reasons_[i]) + " " + kReasons[i];
    }
    std::printf("skipped: %s\n", why.c_str());
  }
  if (const std::string warned = WarnedLine(told.verbosity, told.report); !warned.empty())
    std::printf("%s\n", ForDisplayAsIs(warned).c_str());
  if (!told.emptyLinesAtEnd.empty()) std::printf("%s\n", told.emptyLinesAtEnd.c_str());
  if (told.notConverted > 0) {
    std::printf(
        "%d clients not converted (--max-clients %d)\n", told.notConverted, told.maxClients);
  }
}

}  // namespace t3xfer
