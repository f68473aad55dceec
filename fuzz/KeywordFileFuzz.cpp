// Fuzz target: keyword-file reading from bytes. The bytes are read as a system file
// through SysFileIn and the keyword table loaded from its section 1, as the run does; as
// the bytes of a section given to the keyword table directly; as a keyword file read by
// the host command; and as a keyword source table.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "files/KeywordRecord.h"
#include "files/KeywordSource.h"
#include "hostcalls/HostCalls.h"
#include "kxwhost/Formats.h"
#include "model/KeyWordTable.h"

using namespace kx;

namespace {

// Keywords at the ends of the 16-bit range and beyond it.
constexpr int kEdgeKeywords[] = {
    0, 1, -1, 32767, -32768, 32768, 65535, 65536, kxwhost::ImageItem::kColumnBegin, 30138};
// At most this many keywords taken from the input are looked up.
constexpr size_t kLookups = 64;

// Every question the conversion asks of a keyword table.
void Exercise(KeyWordTable& table, const uint8_t* data, size_t size) {
  int groups = table.CountGroups();
  int walked = 0;
  int keyword = 0;
  for (bool more = table.FirstGroup(&keyword); more; more = table.NextGroup(&keyword)) {
    if (++walked > groups) __builtin_trap();  // the walk gives each group keyword once
  }
  if (walked != groups) __builtin_trap();
  int position = 0;
  KeyWordRec rec;
  for (int k : kEdgeKeywords) {
    table.Find(k, &position);
    table.Get(k, &rec);
  }
  for (size_t i = 0; i + 1 < size && i / 2 < kLookups; i += 2) {
    int k = static_cast<int16_t>(kxwhost::GetLE16(data, i));
    if (table.Find(k, &position) && (position < 0 || position >= table.Count())) __builtin_trap();
    table.Get(k, &rec);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kxfuzz::QuietOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = kxfuzz::WriteWorkFile("keywords.kw", data, size);
  {
    std::unique_ptr<HostSysFile, HostDelete> file(HostSysFileNew());
    HostSysFileInit(file.get(), path.c_str(), kxwhost::kKeywordSectionFile);
    HostSysFileOpenSection(file.get(), kxwhost::kKeywordRecordSection);
    KeyWordTable table(file.get());
    Exercise(table, data, size);
  }
  {
    KeyWordTable table(data, static_cast<uint32_t>(size));
    Exercise(table, data, size);
  }
  t3xfer::KeywordFile read;
  std::string error;
  t3xfer::ReadKeywordFile(path, &read, &error);
  std::istringstream source(std::string(reinterpret_cast<const char*>(data), size));
  t3xfer::KeywordFile parsed;
  t3xfer::ParseKeywordSource(source, &parsed, &error);
  return 0;
}
