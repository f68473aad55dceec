// Test helpers that build extraction files from a map of field number to text, so that
// a test states only the fields it cares about. The file is written in the converter's
// field sequence order, one line a field, empty lines for fields not given.
#ifndef KX_TESTS_EXTRACTFIXTURE_H
#define KX_TESTS_EXTRACTFIXTURE_H

#include <map>
#include <string>
#include <vector>

#include "TempDir.h"
// The registration table of the library's source packages: the tests open extraction
// files with it, as the run does.
#include "converters/PackageConverters.h"

namespace kxtest {

using FieldMap = std::map<int, std::string>;

// The field numbers of the package's client block, in line order, from its converter.
const std::vector<int>& FieldsInLineOrder(int xferType);
// The header line (with its line end) of an extraction file for a registered xferType
// (std::invalid_argument for any other).
std::string ExtractHeader(int xferType);
// One client block: start line, the sequence's lines, end line "####".
std::string ExtractBlock(int xferType, const FieldMap& fields);
// Header followed by one block per client.
std::string ExtractFile(int xferType, const std::vector<FieldMap>& clients);

// Opens the extraction file with XferLdr and the library's source packages, as the run
// does; one of the kXferLdr results.
int OpenExtractFile(const std::string& path);

// Writes a one-client extraction file, opens it with XferLdr and loads the block with
// LoadClient; CloseXfer on destruction. The field accessors then read that client.
class LoadedClient {
 public:
  LoadedClient(int xferType, const FieldMap& fields);
  ~LoadedClient();
  LoadedClient(const LoadedClient&) = delete;
  LoadedClient& operator=(const LoadedClient&) = delete;
  bool ok() const { return ok_; }

 private:
  TempDir dir_;
  bool ok_ = false;
};

}  // namespace kxtest

#endif
