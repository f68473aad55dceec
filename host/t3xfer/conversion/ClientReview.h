// What check and convert add around the library's run so that a preparer can review
// every client: the extraction file in a form the library reads (a Windows-1252 copy of a
// Unicode file), a scan of its blocks with the library's own reader, each block's outcome
// completed with its source account, name, year and the host's warnings, and the report
// rows written as the blocks end.
//
// The scan reads along with the run: the blocks are asked for in the order of the file
// and only the one last read is kept, so what the review holds does not grow with the
// file.
//
// Use in this order: PrepareInput, Scan, OpenReport (optional), then per block in file
// order Complete and Row (or Notes, and ReportRow later), and Finish at the end.
#ifndef T3XFER_CLIENTREVIEW_H
#define T3XFER_CLIENTREVIEW_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reports/ReportWriter.h"
#include "scan/BlockOutcome.h"
#include "scan/BlockStream.h"
#include "scan/BlockWarnings.h"
#include "scan/ExtractScan.h"
#include "texts/InputEncoding.h"

namespace t3xfer {

// What a report row adds to a block's outcome: the block as the scan read it and the
// host's warnings about it.
struct ReportNotes {
  bool scanned = false;  // the scan read the block: the row is described from it
  std::string sourceAccount;
  std::string name;
  int year = 0;
  std::vector<std::string> warnings;  // after the outcome's lines
  WarningKinds warningKinds = 0;      // the kinds of those warnings
  std::vector<SourceField> unread;    // fields with data that nothing reads

  bool operator==(const ReportNotes&) const = default;
};

class ClientReview {
 public:
  ClientReview() = default;
  // A report still open is ended as cut short ("ended early").
  ~ClientReview();
  ClientReview(const ClientReview&) = delete;
  ClientReview& operator=(const ClientReview&) = delete;

  // Recognises the file's character set (encoding: the --input-encoding given, if any).
  // False with *error set when the file is to be refused as it is.
  bool PrepareInput(const std::string& extract, std::optional<TextEncoding> encoding,
                    std::string* error /* OUT */);
  // The file the library is to read: the extraction file or its converted copy, which
  // lives as long as this object.
  const std::string& LibraryPath() const { return input_.Path(); }
  const PreparedInput& Input() const { return input_; }

  // Opens LibraryPath() with the library's reader; the header as judged. count: the
  // blocks are counted at once (in a pass that reads no field), else when asked for.
  // ahead: the scan reads on a thread of its own, beside the run (see BlockStream).
  // repeats: the source accounts are read first, in a pass of their own, so that those
  // that occur once in the file need no index (see MayRepeat).
  const ExtractHeader& Scan(int hostYear, bool count, bool ahead = false, bool repeats = false);
  // False when the source account occurs in at most one block of the file: no other
  // block can match it. Always true without the pass of Scan's repeats.
  bool MayRepeat(const std::string& sourceAccount) const {
    return repeats_ == nullptr || repeats_->MayRepeat(sourceAccount);
  }
  const ExtractHeader& Header() const { return stream_.Header(); }
  // The file's blocks as the scan reads them, in the order of the file.
  ScannedBlocks* Blocks() { return &stream_; }
  int BlockCount() { return stream_.Count(); }

  // Opens the report and writes its beginning; false with *error set.
  bool OpenReport(const std::string& path, const ReportRun& run, std::string* error /* OUT */);

  // The scanned block, null when the scan does not see it (or has gone past it).
  const ScannedBlock* Block(int block);
  // True when the library's block `block` is the empty or blank lines after the file's
  // last end line (an editor's newline): no client block, neither stored nor counted.
  bool EmptyLinesAtEnd(int block);
  // What the summary and the report say of those lines ("the file ends with 2 empty
  // lines after its last end line; ignored"), once the scan reached the end of the file;
  // "" when there are none.
  std::string EmptyLinesAtEndNote() const;
  // Names the fields the library cut beside its "Data truncated in RawField" lines
  // (the library's lines of outcome.block are in outcome->lines).
  void ExplainLines(BlockOutcome* outcome /* IN/OUT */);
  // Fills the source account, name, year n and the fields nothing reads from the scan,
  // and adds the host's warnings to the outcome's lines.
  void Complete(BlockOutcome* outcome /* IN/OUT */);
  // What Complete would add to outcome.block's outcome, for a report row written later.
  ReportNotes Notes(const BlockOutcome& outcome);
  // Writes the outcome as a report row and counts it.
  void Row(const BlockOutcome& outcome);
  // Writes a row of the outcome completed with the notes, leaving the outcome as it is.
  void ReportRow(const BlockOutcome& outcome, const ReportNotes& notes);

  // The warnings about lines of no block, once every block was completed.
  std::vector<std::string> Unplaced() const;
  // Ends the report with the result and the lines about the file; false with *error set
  // when the report could not be written whole.
  bool Finish(const std::string& result, const std::vector<std::string>& fileLines,
              std::string* error /* OUT */);

  const ReportSummary& Summary() const { return summary_; }

 private:
  PreparedInput input_;
  BlockStream stream_;
  std::unique_ptr<RepeatedTexts> repeats_;
  std::unique_ptr<BlockWarnings> warnings_;
  std::unique_ptr<ReportWriter> report_;
  ReportSummary summary_;
};

}  // namespace t3xfer

#endif
