// Reading an extraction file the way the conversion library reads it, for the commands
// that check a file or report on its clients: the header the library found and what it
// expected, and per client block its place in the file, its line count, whether it had
// its end line, the source account, name and year n as the library cleans them, the
// lines that hold data but that no part of the conversion reads, and the lines it reads
// that are longer than it keeps.
//
// The scan runs the library's own reader and field access, linked into t3xfer from the
// library's archives. That copy has its own process-wide reader state, separate from the
// one inside the shared library, so a scan may be open while Xfer_T3 runs. The copy's
// own diagnostic lines are not shown: the run prints the same ones. One scan at a time,
// used by one thread at a time (which may be another than the run's: see BlockStream).
// A scan reads along with a run as well as ahead of it: it writes nothing anywhere.
#ifndef T3XFER_EXTRACTSCAN_H
#define T3XFER_EXTRACTSCAN_H

#include <deque>
#include <string>
#include <vector>

#include "extract/Reader.h"
#include "scan/SourceField.h"

namespace t3xfer {

// The header of an extraction file as the library judged it.
struct ExtractHeader {
  int opened = kx::kXferLdrNoFile;  // XferLdr's result, one of kx::kXferLdr...
  std::string line;                 // the first line as read ("" for an empty file)
  bool empty = false;               // the file holds no byte at all
  bool isHeader = false;            // the line begins with "#{" or "#["
  std::string typeText;             // the line from its third character on
  bool knownType = false;           // the type text selects a converter
  std::string versionFound;         // from the first upper-case 'V' after "#{" ("" when none)
  std::string versionExpected;      // the converter's version tag
  int blockLines = 0;               // data lines a client block of this package holds
};

// One client block as the library read it.
struct ScannedBlock {
  int block = 0;       // position in the file, from 1
  long firstLine = 0;  // first and last physical line of the block in the file
  long lastLine = 0;
  int dataLines = 0;          // data lines after the block's last start line
  bool endLine = false;       // ended with its end line ("####")
  bool cutShort = false;      // the last block of the file, without its end line
  long discardedFirst = 0;    // lines of the block that a later start line discarded
  long discardedLast = 0;     // (0 for none): the data of a block without its end line
  std::string sourceAccount;  // field 1028, cleaned and through the converter's hook
  std::string name;           // field 1031, likewise
  int year = 0;               // year n, read as the run reads it
  int utf8Sequences = 0;      // multi-byte UTF-8 sequences in the block's lines
  int otherHighBytes = 0;     // bytes above 127 that are not part of one
  long bomLine = 0;           // a line of the block that begins with a byte-order mark
  // Lines of fields that no part of the conversion reads, holding data once cleaned
  // (text: the cleaned text), in line order.
  std::vector<SourceField> unread;
  // Lines of fields the conversion reads whose text is longer than the 80 characters
  // that field access keeps (text: as stored, up to 100 characters), in line order.
  std::vector<SourceField> overLong;
};

class ExtractScan {
 public:
  ExtractScan() = default;
  ~ExtractScan();
  ExtractScan(const ExtractScan&) = delete;
  ExtractScan& operator=(const ExtractScan&) = delete;

  // Opens the file with the library's reader and judges its header.
  const ExtractHeader& Open(const std::string& path);
  // Reads the next client block; false at the end of the file (or when Open failed).
  // Empty lines after the file's last end line (or its header), which the library reads
  // as one more block without its end line (or several, when they are more than a block
  // holds), are no client block: they end the file (TrailingEmptyLines). After a block
  // without its end line, or followed by a block that holds text, they are read as
  // blocks.
  bool Next(ScannedBlock* out /* OUT */);
  // Passes over the next client block as Next reads it, without reading its fields: for
  // counting the blocks. False at the end of the file.
  bool Skip();
  // Reads the next client block as Next does, giving only its source account (as Next
  // gives it in ScannedBlock::sourceAccount): for a pass that looks at the source
  // accounts alone. False at the end of the file.
  bool NextSourceAccount(std::string* sourceAccount /* OUT */);
  // Blocks read or passed over so far.
  int BlocksRead() const { return blocks_; }
  // Once Next or Skip returned false: the lines of the last blocks the library reads
  // when all of them are empty or blanks and follow an end line (an editor's newline
  // after the last "####"), which the scan does not give as blocks; 0 when the file has
  // none. The library converts them as blocks BlocksRead() + 1 to BlocksRead() +
  // TrailingBlocks().
  long TrailingEmptyLines() const { return trailingEmptyLines_; }
  int TrailingBlocks() const { return trailingBlocks_; }
  // Releases the reader; done by the destructor too.
  void Close();

  const ExtractHeader& Header() const { return header_; }

 private:
  // Loads the next block into the reader, or takes the one read ahead; *before: the
  // lines read before it. False at the end of the file.
  bool Load(long* before /* OUT */);
  // Reads the next block ahead, to be taken by the next Load; true when none follows.
  bool ReadAhead();
  // Whether the block just loaded (before: the lines read before it) may be part of the
  // empty lines that end the file: only blanks, no end line, after an end line or after
  // such blocks.
  bool StartsBlank(long before, bool endLine) const;
  // What the block just loaded is, once its fields were read: a block of the file, a
  // blank block held until the next block with text shows it is one too, or the last of
  // the empty lines that end the file. A block without its end line reads the next one
  // ahead; *cutShort: none followed.
  enum class Settled { Block, Held, EndOfFile };
  Settled Settle(long before, bool endLine, bool blank, bool* cutShort /* OUT */);
  // Gives the first block of ready_ as the next block.
  bool Give(ScannedBlock* out);
  // Passes over the next block as Next reads it, reading only its source account into
  // *sourceAccount (nothing when null): Skip and NextSourceAccount.
  bool Pass(std::string* sourceAccount /* OUT */);
  // Their count of the blank blocks held and ready.
  bool PassReady();
  bool PassHeld();
  // The blank blocks passed and held are ready to be passed.
  void HeldPassedReady();
  bool SettlePassed(Settled settled);
  // Sorts the block's lines into unread and overLong, before its fields are read.
  void NoteFields(ScannedBlock* block) const;
  // Keeps the room of the block's lists of fields for the next block (the lists emptied).
  void Spare(ScannedBlock* block);

  ExtractHeader header_;
  bool open_ = false;
  int blocks_ = 0;
  // A block without its end line is cut short when no block follows it: the next one is
  // then read at once and held in the reader for the next Next or Skip.
  bool readAhead_ = false;
  long readAheadBefore_ = 0;  // the lines read before that block
  // The block being loaded follows an end line or the header.
  bool afterEndLine_ = true;
  long trailingEmptyLines_ = 0;
  int trailingBlocks_ = 0;
  // A run of blank blocks after an end line that did not end the file yet, and the
  // lines read before its first block.
  bool inBlankRun_ = false;
  long blankRunBefore_ = 0;
  // Next's blank blocks held until a block with text follows them, and the blocks ready
  // to be given; Skip's and NextSourceAccount's counts of the same.
  std::deque<ScannedBlock> held_;
  std::deque<ScannedBlock> ready_;
  int heldPassed_ = 0;
  int readyPassed_ = 0;
  // Per line of a block of the file's package (from 1): its field, 0 for none, and
  // whether some part of the conversion reads it.
  std::vector<int> lineField_;
  std::vector<bool> lineRead_;
  // The room of the lists of fields of the block before, used again for the next one: a
  // block of every field filled names over a hundred, and memory taken anew for each
  // block would be left in pieces among what the run keeps.
  std::vector<SourceField> spareUnread_;
  std::vector<SourceField> spareOverLong_;
};

// The type codes the library knows, as a type text must begin: "QL", "FW3".
std::vector<std::string> KnownTypeCodes();
// The type code that selects the converter of a header's type text (compared in any
// case, as the library does): "FW3" for "FW3 T3 extract 2024.2 V2024"; "" for none.
std::string TypeCodeOf(const std::string& typeText);
// True when line, a file's first line, is an extraction file's header: "#{" or "#[" and a
// type text that begins with a type code the library knows (any case), whatever version.
bool IsExtractionHeader(const std::string& line);

}  // namespace t3xfer

#endif
