// Messages for extraction files the library would refuse.
#include "scan/HeaderCheck.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace t3xfer {
namespace {

constexpr size_t kShownHeader = 60;  // characters of a wrong first line that a message quotes

// A text of 60 characters is shown whole; one of 61 is cut to its first 60 and followed by "...".
std::string Quoted(const std::string& text) {
  std::string shown = text.size() > kShownHeader ? text.substr(0, kShownHeader) + "..." : text;
  return "\"" + shown + "\"";
}

std::string KnownTypes() {
  std::string list;
  for (const std::string& code : KnownTypeCodes()) list += (list.empty() ? "" : ", ") + code;
  return list;
}

// Why the file does not open, from a fresh attempt.
std::string OpenError(const std::string& path) {
  // Cleared first, so that the cause reported below comes from this fopen and not from an earlier
  // call.
  errno = 0;
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (probe == nullptr) return std::strerror(errno);
  std::fclose(probe);
  return "it cannot be read";
}

}  // namespace

// The order of the tests decides which problem wins. A file that did not open is settled before
// the header's flags are looked at, and a header with both an unknown type and a wrong version
// gives 2, not 4.
int HeaderStatus(const ExtractHeader& header) {
  if (header.opened == kx::kXferLdrNoFile) return kHeaderCannotOpen;
  if (header.empty || !header.isHeader || !header.knownType) return kHeaderInvalid;
  if (header.opened == kx::kXferLdrVersionMismatch) return kHeaderVersionMismatch;
  // Any other result of the library is passed on unchanged, so callers can get values beyond the
  // four constants.
  return header.opened == kx::kXferLdrOpened ? kHeaderOk : header.opened;
}

std::string HeaderProblem(const std::string& path, const ExtractHeader& header) {
  const std::string file = "extraction file \"" + path + "\"";
  const std::string expectedHeader =
      "a first line \"#{TYPE ... VERSION\" with TYPE one of " + KnownTypes();
  switch (HeaderStatus(header)) {
    case kHeaderOk: return "";
    case kHeaderCannotOpen: return "cannot open " + file + ": " + OpenError(path);
    case kHeaderVersionMismatch:
      return file + ": the extraction utility's version is " +
             (header.versionFound.empty()
                  ? "missing (no upper-case 'V' in the header " + Quoted(header.line) + ")"
                  : "\"" + header.versionFound + "\"") +
             ", this conversion expects \"" + header.versionExpected + "\"";
    // Both kHeaderInvalid and the library results passed on by HeaderStatus leave the switch here;
    // the tests below tell them apart.
    default: break;
  }
  // Tested before the header's flags, so that a directory is named as one whatever they say. With
  // the error_code overload a failed lookup gives false instead of throwing, and the checks go on.
  if (std::error_code ec; std::filesystem::is_directory(path, ec)) return file + " is a directory";
  if (header.empty) return file + " is empty: expected " + expectedHeader + " and client blocks";
  if (!header.isHeader)
    return file + " has no header: found " + Quoted(header.line) + ", expected " + expectedHeader;
  if (!header.knownType) {
    return file + ": unknown type " + Quoted(header.typeText) +
           " in the header; known types: " + KnownTypes();
  }
  // Only a result outside the four constants gets this far: the header is present and its type
  // known, so the number is all there is to report.
  return file + ": the library cannot read it (result " + std::to_string(header.opened) + ")";
}

HeaderVerdict JudgeExtractionHeader(const std::string& path) {
  ExtractScan scan;
  return JudgeHeader(path, scan.Open(path));
}

HeaderVerdict JudgeHeader(const std::string& path, const ExtractHeader& header) {
  HeaderVerdict verdict;
  verdict.status = HeaderStatus(header);
  // Narrower than status 2, which an empty file or a missing header line also gives; those two
  // leave the flag false.
  verdict.unknownType = header.isHeader && !header.empty && !header.knownType;
  verdict.message = HeaderProblem(path, header);
  return verdict;
}

}  // namespace t3xfer
