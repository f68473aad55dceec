// Rows for the report tests: stored, skipped, warned and duplicate clients, with texts
// that need quoting, escaping and conversion from Windows-1252, and fields that nothing
// reads (one of them in two clients).
#ifndef T3XFER_REPORTROWS_H
#define T3XFER_REPORTROWS_H

#include <string>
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
  rows[0].unread = {{13, 2240, "Smith & <Co>"}, {562, 2300, "Fran\xE7ois"}};
  rows[1].block = 2;
  rows[1].sourceAccount = "BIG1";
  rows[1].name = "<script>alert(1)</script>";
  rows[1].year = 2023;
  rows[1].status = BlockStatus::Skipped;
  rows[1].reason = "image too large";
  rows[1].lines = {"Client image too large (18811 bytes), client not stored",
                   "Data truncated in RawField"};
  for (int field : {100, 101, 102, 103, 104, 105, 562})
    rows[1].unread.push_back({field, 3000 + field, "v" + std::to_string(field)});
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
