// Rows for the report tests: stored, skipped, warned and duplicate clients, with texts
// that need quoting, escaping and conversion from Windows-1252.
#ifndef T3XFER_REPORTROWS_H
#define T3XFER_REPORTROWS_H

#include <vector>

#include "reports/ReportWriter.h"
#include "scan/BlockOutcome.h"

namespace t3xfer {

inline ReportRun SampleRun() {
  ReportRun run;
  run.command = "check";
  run.dryRun = true;
  run.extractFile = "clients.xtr";
  run.package = "FW3 extract V2024";
  run.hostYear = 2024;
  run.started = 1700000000;
  return run;
}

inline std::vector<BlockOutcome> SampleRows() {
  std::vector<BlockOutcome> rows(4);
  rows[0].block = 1;
  rows[0].account = 101;
  rows[0].sourceAccount = "WILSON404";
  rows[0].name = "Estate of Jean-Fran\xE7ois, \"JF\"";
  rows[0].year = 2023;
  rows[1].block = 2;
  rows[1].sourceAccount = "BIG1";
  rows[1].name = "<script>alert(1)</script>";
  rows[1].year = 2023;
  rows[1].status = BlockStatus::Skipped;
  rows[1].reason = "image too large";
  rows[1].lines = {"Client image too large (18811 bytes), client not stored",
                   "Data truncated in RawField"};
  rows[2].block = 3;
  rows[2].account = 103;
  rows[2].lines = {"no name", "year 0"};
  rows[3].block = 4;
  rows[3].sourceAccount = "WILSON404";
  rows[3].name = "Second \x80";
  rows[3].year = 2023;
  rows[3].status = BlockStatus::Duplicate;
  rows[3].reason = "already converted as account 101 (run 1)";
  return rows;
}

}  // namespace t3xfer

#endif
